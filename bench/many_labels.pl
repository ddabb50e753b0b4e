#!/usr/bin/perl
# Data of many definitions for bench/run.sh, written into DIR:
#   many.qvrl              NDEFS one-byte definitions "(Lk)bbbbbbbb;", one a line
#   manyN.qvrl / manyN.bin N expansions "*Lk@many.qvrl*" of random labels and
#                          the bytes they spell
#   manyNnames.qvrl        for the first N, the same under 30 names of many.qvrl
# Usage: many_labels.pl DIR NDEFS COUNT...
use strict;
use warnings;

my ($dir, $ndefs, @counts) = @ARGV;
die "usage: many_labels.pl DIR NDEFS COUNT...\n" unless @counts;
srand(54321);    # fixed so runs compare across builds

sub wr {
    my ($name, $data) = @_;
    open my $f, '>', "$dir/$name" or die "$dir/$name: $!\n";
    binmode $f;
    print $f $data or die "$dir/$name: $!\n";
    close $f or die "$dir/$name: $!\n";
}

my @bytes = map { int rand 256 } 1 .. $ndefs;
wr('many.qvrl', join '', map { sprintf "(L%d)%08b;\n", $_, $bytes[$_] } 0 .. $ndefs - 1);
for my $n (@counts) {
    my @k = map { int rand $ndefs } 1 .. $n;
    wr("many$n.qvrl", join '', map { "*L$_\@many.qvrl*\n" } @k);
    wr("many$n.bin", pack 'C*', @bytes[@k]);
    next if $n != $counts[0];
    # The same expansions, the file named in turn "many.qvrl", "./many.qvrl", "././many.qvrl", ...
    my $i = 0;
    wr("many${n}names.qvrl", join '', map { '*L' . $_ . '@' . ('./' x ($i++ % 30)) . "many.qvrl*\n" } @k);
}
