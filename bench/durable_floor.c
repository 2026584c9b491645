/* The floor a clean is measured against: only the durable I/O that
 * cleaning a FileDir must do, and nothing else. For each FileDir NAME
 * named on the command line it reads NAME once and writes its bytes to
 * two new files, NAME.BAK (the backup) and NAME.TMP (the new FileDir: the
 * same bytes, since the clean itself costs next to nothing beside the
 * disk), flushes both to disk, renames NAME.TMP over NAME and flushes the
 * folder, so that the backup and the new FileDir are on disk before the
 * call returns. Both copies are written before either is flushed, so the
 * disk may take the backup while the new FileDir is still being written,
 * as a clean that flushes its backup in the background does.
 *
 * Usage: durable_floor [-j WORKERS] NAME...
 *   -j WORKERS  FileDirs done at once, each worker taking the next name
 *               (default 1: one after the other, in the order given)
 *
 * It prints nothing when it worked; on a failure one line on standard
 * error names the file and the system's reason, and the exit status is 1
 * (2 for a faulty command line). Plain C11 and POSIX. */

#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { k_block = 256 * 1024, k_most_workers = 256 };

struct Work {
  char** names;
  size_t count;
  atomic_size_t next;
  atomic_int failed;
};

/* One line on standard error; a failure of one FileDir stops the others
 * at their next name. */
static int fail(struct Work* work, const char* what, const char* name) {
  const int error = errno;
  fprintf(stderr, "durable_floor: %s %s: %s\n", what, name, strerror(error));
  atomic_store(&work->failed, 1);
  return -1;
}

static int write_all(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return -1;
    }
    bytes += written;
    size -= (size_t)written;
  }
  return 0;
}

/* Flushes the folder that holds `name`, so that the new names in it (the
 * backup's, and the FileDir's after the rename) are on disk too. */
static int flush_folder(const char* name) {
  char folder[PATH_MAX];
  const char* slash = strrchr(name, '/');
  if (slash == NULL) {
    strcpy(folder, ".");
  } else if (slash == name) {
    strcpy(folder, "/");
  } else {
    const size_t length = (size_t)(slash - name);
    if (length >= sizeof folder) {
      errno = ENAMETOOLONG;
      return -1;
    }
    memcpy(folder, name, length);
    folder[length] = '\0';
  }
  const int fd = open(folder, O_RDONLY | O_DIRECTORY);
  if (fd < 0) {
    return -1;
  }
  const int flushed = fsync(fd);
  const int error = errno;
  close(fd);
  errno = error;
  return flushed;
}

static int open_new(struct Work* work, const char* name, mode_t mode) {
  const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (fd < 0) {
    fail(work, "cannot create", name);
  }
  return fd;
}

/* The durable I/O of one FileDir, with `buffer` (k_block bytes) for its
 * bytes. */
static int do_filedir(struct Work* work, const char* name, char* buffer) {
  char backup[PATH_MAX];
  char temporary[PATH_MAX];
  if (snprintf(backup, sizeof backup, "%s.BAK", name) >= (int)sizeof backup ||
      snprintf(temporary, sizeof temporary, "%s.TMP", name) >=
          (int)sizeof temporary) {
    errno = ENAMETOOLONG;
    return fail(work, "cannot name the copies of", name);
  }
  const int source = open(name, O_RDONLY);
  if (source < 0) {
    return fail(work, "cannot open", name);
  }
  struct stat status;
  if (fstat(source, &status) != 0) {
    close(source);
    return fail(work, "cannot stat", name);
  }
  const mode_t mode = status.st_mode & 0777;
  const int backup_fd = open_new(work, backup, mode);
  if (backup_fd < 0) {
    close(source);
    return -1;
  }
  const int temporary_fd = open_new(work, temporary, mode);
  if (temporary_fd < 0) {
    close(backup_fd);
    close(source);
    return -1;
  }
  int result = 0;
  for (;;) {
    const ssize_t got = read(source, buffer, k_block);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      result = fail(work, "cannot read", name);
      break;
    }
    if (got == 0) {
      break;
    }
    if (write_all(backup_fd, buffer, (size_t)got) != 0) {
      result = fail(work, "cannot write", backup);
      break;
    }
    if (write_all(temporary_fd, buffer, (size_t)got) != 0) {
      result = fail(work, "cannot write", temporary);
      break;
    }
  }
  close(source);
  if (result == 0 && fsync(backup_fd) != 0) {
    result = fail(work, "cannot flush", backup);
  }
  close(backup_fd);
  if (result == 0 && fsync(temporary_fd) != 0) {
    result = fail(work, "cannot flush", temporary);
  }
  close(temporary_fd);
  if (result != 0) {
    return result;
  }
  if (rename(temporary, name) != 0) {
    return fail(work, "cannot rename over", name);
  }
  if (flush_folder(name) != 0) {
    return fail(work, "cannot flush the folder of", name);
  }
  return 0;
}

/* A worker takes the next name until none is left or one has failed. */
static void* worker(void* argument) {
  struct Work* work = argument;
  char* buffer = malloc(k_block);
  if (buffer == NULL) {
    fail(work, "out of memory for", "a buffer");
    return NULL;
  }
  while (!atomic_load(&work->failed)) {
    const size_t index = atomic_fetch_add(&work->next, 1);
    if (index >= work->count) {
      break;
    }
    if (do_filedir(work, work->names[index], buffer) != 0) {
      break;
    }
  }
  free(buffer);
  return NULL;
}

static int usage(void) {
  fputs("usage: durable_floor [-j WORKERS] NAME...\n", stderr);
  return 2;
}

int main(int argc, char** argv) {
  long workers = 1;
  int first = 1;
  if (first < argc && strcmp(argv[first], "-j") == 0) {
    if (first + 1 >= argc) {
      return usage();
    }
    char* end = NULL;
    errno = 0;
    workers = strtol(argv[first + 1], &end, 10);
    if (errno != 0 || *end != '\0' || workers < 1 ||
        workers > k_most_workers) {
      return usage();
    }
    first += 2;
  }
  if (first >= argc) {
    return usage();
  }

  struct Work work;
  work.names = argv + first;
  work.count = (size_t)(argc - first);
  atomic_init(&work.next, 0);
  atomic_init(&work.failed, 0);
  if ((size_t)workers > work.count) {
    workers = (long)work.count;
  }

  if (workers == 1) {
    worker(&work);
  } else {
    pthread_t threads[k_most_workers];
    long started = 0;
    for (; started < workers; ++started) {
      const int error =
          pthread_create(&threads[started], NULL, worker, &work);
      if (error != 0) {
        errno = error;
        fail(&work, "cannot start", "a worker");
        break;
      }
    }
    for (long joined = 0; joined < started; ++joined) {
      pthread_join(threads[joined], NULL);
    }
  }
  return atomic_load(&work.failed) ? 1 : 0;
}
