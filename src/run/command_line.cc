#include "run/command_line.h"

#include "services/console.h"
#include "services/failures.h"

namespace veldrix {

namespace {

constexpr std::size_t k_tail_area_size = 127;  // the CR included

constexpr std::string_view k_usage[] = {
    "Usage:   VELDRIX [options] [FileDir]|[@List]",
    "Example: VELDRIX -A -U D:\\PCB\\MAIN\\DIR01",
    "         VELDRIX -F -N -O @MAINCONF.VDX",
    "",
    "Options: -F = remove File related comments; '# Files' or 'Files: #",
    "         -N = remove Newest file comments; 'New:' or 'Newest:'",
    "         -O = remove Oldest file comments; 'Old:' or 'Oldest:'",
    "         -L = remove Date related comments; 'Last Revised' 'Latest File "
    "Date'",
    "         -S = remove Size related comments; 'Uncompressed Size:'",
    "         -U = remove Uploaded by comments; 'Uploaded by:",
    "         -A = remove ALL comments except for 'Uploaded by:' comment",
    "         -B = do NOT create a backup file (Default = backup created)",
};

}  // namespace

std::string command_tail_area(const std::vector<std::string>& arguments) {
  std::string area;
  for (const std::string& argument : arguments) {
    area += ' ';
    area += argument;
  }
  if (area.size() > k_tail_area_size - 1) {
    area.resize(k_tail_area_size - 1);
  }
  area += '\r';
  return area;
}

Text command_tail(std::string_view tail_area) {
  std::size_t start = 0;
  while (start < tail_area.size() && tail_area[start] == ' ') {
    ++start;
  }
  std::string tail;
  for (std::size_t i = start; i < tail_area.size(); ++i) {
    char byte = tail_area[i];
    if (byte == '\r' || byte == '\0') {
      break;
    }
    if (byte >= 'a' && byte <= 'z') {
      byte = static_cast<char>(byte - 32);
    }
    tail += byte;
  }
  return Text(tail);
}

void print_banner(Console& console) {
  console.print_line("VELDRIX v1.50 - The Quorvane for PCBoard BBS - 02/01/93");
  console.print_line(
      "Removes generated comments from the descriptions of PCBoard FileDirs");
  console.print_line("");
}

std::vector<Text> split_command_words(const Text& tail) {
  std::vector<Text> words;
  std::string_view scan = text_view::trim_right(tail.view());
  int previous = -1;
  for (std::size_t i = 0; i < scan.size(); ++i) {
    const int code = static_cast<unsigned char>(scan[i]);
    if (i == 0) {
      words.emplace_back();
    } else if (code == ' ' && previous != ' ') {
      words.emplace_back();
    }
    if (code >= 33 && code <= 111) {
      words.back().push_back(scan[i]);
    }
    previous = code;
  }
  return words;
}

RunOptions read_options(Console& console, const std::vector<Text>& words) {
  RunOptions options;
  for (const Text& word : words) {
    std::string_view bytes = word.view();
    if (!bytes.empty() && bytes[0] == '@') {
      options.list_mode = true;
      options.list_path = Text(bytes.substr(1));
      continue;
    }
    if (bytes.empty() || bytes[0] != '-') {
      options.filedir_path = word;
      continue;
    }
    const char letter = bytes.size() > 1 ? bytes[1] : '\0';
    switch (letter) {
      case '?':
        show_usage(console);
      case 'F':
        options.remove_file_comments = true;
        ++options.removal_option_count;
        break;
      case 'N':
        options.remove_newest_comments = true;
        ++options.removal_option_count;
        break;
      case 'O':
        options.remove_oldest_comments = true;
        ++options.removal_option_count;
        break;
      case 'L':
        options.remove_date_comments = true;
        ++options.removal_option_count;
        break;
      case 'S':
        options.remove_size_comments = true;
        ++options.removal_option_count;
        break;
      case 'A':
        options.remove_file_comments = true;
        options.remove_newest_comments = true;
        options.remove_oldest_comments = true;
        options.remove_date_comments = true;
        options.remove_size_comments = true;
        options.removal_option_count += 5;
        break;
      case 'U':
        options.remove_uploader_comments = true;
        ++options.removal_option_count;
        break;
      case 'B':
        options.create_backup = false;
        break;
      default:
        break;
    }
  }
  return options;
}

void validate_options(Console& console, const RunOptions& options) {
  if (options.filedir_path.empty() && !options.list_mode) {
    console.beep();
    console.print_line(
        "ERROR: You must at least specify a 'filedir' or [@list]");
    console.print_line("");
    show_usage(console);
  }
  if (options.removal_option_count == 0) {
    console.beep();
    console.print_line(
        "ERROR: You must specify at least one comment removal option");
    console.print_line("");
    show_usage(console);
  }
}

void show_usage(Console& console) {
  for (std::string_view line : k_usage) {
    console.print_line(line);
  }
  end_run();
}

}  // namespace veldrix
