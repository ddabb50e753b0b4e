#!/usr/bin/perl
# Label test data for bench/run.sh, written into DIR:
#   defs.qvrl            NDEFS definitions L0..L(NDEFS-1), 1 to 8 bytes each
#   labN.qvrl / labN.bin N expansions "*Lk@defs.qvrl*" and the bytes they spell
# Usage: labels.pl DIR NDEFS COUNT...
use strict;
use warnings;

my ($dir, $ndefs, @counts) = @ARGV;
die "usage: labels.pl DIR NDEFS COUNT...\n" unless defined $ndefs && @counts;
srand(12345);    # fixed so runs compare across builds

sub wr {
    my ($name, $data) = @_;
    open my $f, '>', "$dir/$name" or die "$dir/$name: $!\n";
    binmode $f;
    print $f $data or die "$dir/$name: $!\n";
    close $f or die "$dir/$name: $!\n";
}

my (@bits, $defs);
for my $i (0 .. $ndefs - 1) {
    my @bytes = map { sprintf '%08b', int rand 256 } 1 .. ($i % 8 + 1);
    $bits[$i] = join '', @bytes;
    $defs .= "(L$i) @bytes ;\n";
}
wr('defs.qvrl', $defs);

for my $n (@counts) {
    my ($src, $bin) = ('', '');
    for (1 .. $n) {
        my $k = int rand $ndefs;
        $src .= "*L$k\@defs.qvrl*\n";
        $bin .= pack 'B*', $bits[$k];
    }
    wr("lab$n.qvrl", $src);
    wr("lab$n.bin",  $bin);
}
