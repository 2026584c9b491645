# The clean of `veldrix -A -U` as a sysop would write it in perl, for the
# whole-run benchmark to time beside the run:
#
#   perl -i.BAK bench/peer_clean.pl DIR01
#
# perl's in-place edit keeps the original as DIR01.BAK, as the run does.
# This is a peer to compare against, not a second home for the rules: it
# makes the same kinds of cut on every line, and on the benchmark's
# generated FileDir it writes the same bytes as veldrix, but it is not held
# to every corner the tool gets right (a count of digits that reaches back
# into the leading fields, two comments of one kind on a line, odd numbers
# before a date).

use strict;
use warnings;

# A comment is looked for in the description only, from column 34 on.
my $leading = 33;

# The comment cuts that take the comment's label, the character after it
# and the next word, and keep what follows. Longer labels first, so that
# "(Last Revised:" goes whole before "(Last" could take part of it.
# Each is compiled once, whole: a label put into a larger pattern on every
# line would be compiled again on every line.
my @word_cuts = map { qr/(?:$_)(?:.\S*( )|.*)/s } (
    'Files:',
    'Newest:|New:',
    'Oldest:|Old:',
    '\(Last Revised:|\(Last|(?:(?:(?:Latest )?File )?Date )?in ZIP:',
    '(?:(?:DIZ )?Uncompressed )?Size:',
);

# A comment that ran to the end of its line takes the next continuation
# line with it: a comment wrapped onto it.
my $drop_next = 0;

while (<>) {
    my $end = s/(\r?\n)\z// ? $1 : '';
    s/ +\z//;
    my $continuation = /^[^|]{0,32}\|/;
    if ($drop_next) {
        $drop_next = 0;
        next if $continuation;
    }
    if (length > $leading) {
        my $head = substr($_, 0, $leading);
        my $text = substr($_, $leading);
        # "12 Files - ...": the label, all after it, and the count before
        # it: up to four characters, back to a space.
        $text =~ s/(?: .{0,3}|\S{4}) *[Ff]iles? -.*//s;
        $text =~ s/ +\z//;
        for my $cut (@word_cuts) {
            if ($text =~ s/$cut//) {
                $drop_next = 1 unless defined $1;
                $text =~ s/ +\z//;
            }
        }
        # An uploader's credit goes with all after it; the spaces before
        # it stay.
        $text =~ s/Uploaded by:.*//s;
        $_ = $head . $text;
        if ($continuation) {
            # A line left holding only a date or only "bytes" goes; a
            # "bytes" that starts one loses the word.
            next if length($text) == 8 && $text =~ m{^\s*(\d+)} && $1 > 0
                && $text =~ m{/};
            next if $text eq 'bytes';
            $_ = $head . substr($text, 5) if $text =~ /^bytes./s;
            s/ +\z//;
        }
    }
    next if $continuation && length($_) <= $leading;
    print $_, $end;
}
