#!/usr/bin/perl
# Label test data for bench/run.sh, written into DIR:
#   defs.qvrl            NDEFS definitions L0..L(NDEFS-1), 1 to 8 bytes each
#   labN.qvrl / labN.bin N expansions "*Lk@defs.qvrl*" and the bytes they spell
#   self.qvrl            about SELFBYTES of 8-digit lines with SELFN expansions
#                        "*Lk@*" spread through it, of NDEFS labels defined at
#                        its end, so each search passes the whole source
#   flat.qvrl            the same with each expansion replaced by its digits
#   self.bin             the bytes both spell
# Usage: labels.pl DIR NDEFS SELFN SELFBYTES COUNT...
use strict;
use warnings;

my ($dir, $ndefs, $selfn, $selfbytes, @counts) = @ARGV;
die "usage: labels.pl DIR NDEFS SELFN SELFBYTES COUNT...\n" unless @counts;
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

# Drawn after the files above, so they stay the same as before this was added.
my (@sbits, $sdefs);
for my $i (0 .. $ndefs - 1) {
    my @bytes = map { sprintf '%08b', int rand 256 } 1 .. ($i % 8 + 1);
    $sbits[$i] = join '', @bytes;
    $sdefs .= "(L$i) @bytes ;\n";
}
my ($self, $flat, $sbin) = ('', '', '');
my $unit = ($selfbytes - length $sdefs) / $selfn;    # source bytes per expansion
for my $e (1 .. $selfn) {
    my $k = int rand $ndefs;
    my $exp = "*L$k\@*\n";
    my $fill = '';
    $fill .= sprintf "%08b\n", int rand 256
        while length($self) + length($fill) + 9 + length($exp) <= $e * $unit;
    $self .= $fill . $exp;
    $flat .= $fill . "$sbits[$k]\n";
    $sbin .= pack('B*', $fill =~ tr/01//cdr) . pack('B*', $sbits[$k]);
}
wr('self.qvrl', $self . $sdefs);
wr('flat.qvrl', $flat . $sdefs);
wr('self.bin',  $sbin);
