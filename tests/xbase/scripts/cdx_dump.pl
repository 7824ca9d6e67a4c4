#!/usr/bin/perl
# Independent reader for the index tests: lists one tag of a .cdx with Perl's XBase::Index,
# one "key<TAB>record number" line per entry in the order the module walks the tree.
# Character keys are printed in hex (the module drops their trailing blanks); numeric keys as
# numbers with 17 significant digits. Usage: cdx_dump.pl file.cdx TAG C|N
use strict;
use warnings;
use XBase::Index;

my ($file, $tag, $type) = @ARGV;
die "usage: $0 file.cdx TAG C|N\n" unless defined $type;
my $index = XBase::Index->new($file, tag => $tag, type => $type)
    or die "cannot open $file tag $tag: " . XBase::Index->errstr . "\n";
$index->prepare_select;
while (my ($key, $recno) = $index->fetch) {
    if ($type eq 'C') {
        print unpack('H*', $key), "\t", $recno, "\n";
    } else {
        printf "%.17g\t%d\n", $key, $recno;
    }
}
