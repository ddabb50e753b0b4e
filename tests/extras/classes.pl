#!/usr/bin/perl
# classes.pl QVRLT SOURCE: what qvrlt makes of each character of SOURCE, one
# output line per source line and one letter per character: b a bit, c
# comment, l part of a label definition or expansion, e an error, a blank
# for layout. Editors' colours are checked against this.
#
# The structure comes from qvrlt itself: the --monitor trace of a
# translation gives where each comment, definition and expansion opens and
# closes. qvrlt stops at the first character it rejects; that character is
# noted and blanked out, and the translation run again, so every later
# character is classed as if the bad one were not there. Inside a
# definition the body is classed the way an expansion reads it: digits
# are bits, "-" and "#" open comments, anything else is an error.
use strict;
use warnings;

my ($qvrlt, $path) = @ARGV;
open(my $fh, '<', $path) or die "$path: $!\n";
my @lines = map { chomp; $_ } <$fh>;
close $fh;
my @class = map { [(' ') x length] } @lines;
my %error;    # "line:col" of each character qvrlt rejected

sub char_at { my ($l, $c) = @_; substr($lines[$l - 1] // '', $c - 1, 1) }

# Every position from (l1, c1) to (l2, c2), both included, in reading order.
sub span {
    my ($l1, $c1, $l2, $c2, $fill) = @_;
    for my $l ($l1 .. $l2) {
        last if $l > @lines;
        my $from = $l == $l1 ? $c1 : 1;
        my $to = $l == $l2 ? $c2 : length $lines[$l - 1];
        $fill->($l, $_) for $from .. $to;
    }
}

my @events;
for (my $round = 0;; $round++) {
    die "more than 500 rejected characters\n" if $round > 500;
    my $work = "$path.probe";
    open(my $out, '>', $work) or die "$work: $!\n";
    print $out map { "$_\n" } @lines;
    close $out;
    my $trace = `"$qvrlt" --monitor "$work" -o /dev/./null </dev/null`;
    my $status = $? >> 8;
    unlink $work;
    @events = map { /^(.*)\t\| Ln (\d+), col (\d+)$/ ? [$1, $2, $3] : () } split /\n/, $trace;
    last if $status == 0;
    $trace =~ /^Ln (\d+), col (\d+): .*\t\(Error Code: (200|302)\)$/m
        or die "qvrlt failed (status $status) other than on a character:\n$trace";
    my ($l, $c) = ($1, $2);
    $error{"$l:$c"} = 1;
    substr($lines[$l - 1], $c - 1, 1) = ' ';
}

my $depth = 0;    # inside an expansion, the trace speaks of the definition file
my @open;
for my $event (@events) {
    my ($what, $l, $c) = @$event;
    if ($what eq 'Label detected.') {
        $depth++;
        @open = ($l, $c);
    } elsif ($what eq 'Finished label expansion process and cleaned up memory.') {
        $depth--;
        span(@open, $l, $c, sub { $class[$_[0] - 1][$_[1] - 1] = 'l' });
    } elsif ($depth) {
        next;
    } elsif ($what eq 'Single line comment detected.') {
        span($l, $c, $l, length $lines[$l - 1], sub { $class[$_[0] - 1][$_[1] - 1] = 'c' });
    } elsif ($what eq 'Multi-line comment detected.' || $what eq 'Ignoring label definition.') {
        @open = ($l, $c);
    } elsif ($what eq 'Multi-line comment ended.') {
        span(@open, $l, $c, sub { $class[$_[0] - 1][$_[1] - 1] = 'c' });
    } elsif ($what eq 'End of label definition.') {
        definition(@open, $l, $c);
    }
}

# "(" identifier ")" body ";" from (l1, c1) to (l2, c2).
sub definition {
    my ($l1, $c1, $l2, $c2) = @_;
    my ($state, $line) = ('name', $l1);
    span($l1, $c1, $l2, $c2, sub {
        my ($l, $c) = @_;
        my $ch = char_at($l, $c);
        my $k;
        # A "-" comment ends with its line.
        ($state, $line) = ($state eq 'dash' ? 'body' : $state, $l) if $l != $line;
        if (($l == $l1 && $c == $c1) || ($l == $l2 && $c == $c2)) {
            $k = 'l';
        } elsif ($state eq 'name') {
            $k = 'l';
            $state = 'body' if $ch eq ')';
        } elsif ($state eq 'dash') {
            $k = 'c';
        } elsif ($state eq 'hash') {
            $k = 'c';
            $state = 'body' if $ch eq '#';
        } elsif ($ch eq '-' || $ch eq '#') {
            $k = 'c';
            $state = $ch eq '-' ? 'dash' : 'hash';
        } else {
            $k = $ch =~ /[01]/ ? 'b' : 'e';
        }
        $class[$l - 1][$c - 1] = $k;
    });
}

for my $l (1 .. @lines) {
    for my $c (1 .. length $lines[$l - 1]) {
        my $ch = char_at($l, $c);
        my $k = \$class[$l - 1][$c - 1];
        if ($error{"$l:$c"}) {
            $$k = 'e';
        } elsif ($ch =~ /[ \t]/) {
            $$k = ' ';
        } elsif ($$k eq ' ') {
            # Outside every construct qvrlt accepted only digits and layout.
            $ch =~ /[01]/ or die "line $l, column $c: '$ch' was neither rejected nor in a construct\n";
            $$k = 'b';
        }
    }
    print join('', @{$class[$l - 1]}), "\n";
}
