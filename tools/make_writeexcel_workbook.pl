#!/usr/bin/perl
# Writes a BIFF8 workbook with Perl's Spreadsheet::WriteExcel: texts, numbers, dates and formulas on one
# or more sheets, deterministic for a seed. A second writer for the fragment-search measuring images.
#
# usage: make_writeexcel_workbook.pl OUT.xls ROWS COLS SHEETS SEED
use strict;
use warnings;
use Spreadsheet::WriteExcel;

my ($out, $rows, $cols, $sheets, $seed) = @ARGV;
die "usage: $0 OUT.xls ROWS COLS SHEETS SEED\n" unless defined $seed;
srand($seed);
my @words = qw(north south east west invoice order customer supplier total net gross tax shipped
               pending returned paid open closed region store branch item product quantity price);
my $book = Spreadsheet::WriteExcel->new($out) or die "cannot write $out: $!\n";
my $bold = $book->add_format(bold => 1);
my $money = $book->add_format(num_format => '#,##0.00');
my $date = $book->add_format(num_format => 'yyyy-mm-dd');
for my $s (1 .. $sheets) {
    my $sheet = $book->add_worksheet("Sheet$s");
    $sheet->set_column(0, $cols - 1, 8 + int(rand(10)));
    $sheet->write(0, $_, "Heading " . ($_ + 1), $bold) for 0 .. $cols - 1;
    for my $r (1 .. $rows - 1) {
        for my $c (0 .. $cols - 1) {
            my $kind = ($r * 7 + $c * 3 + $s) % 5;
            if ($kind == 0) {
                $sheet->write_string($r, $c, join(' ', map { $words[int(rand(@words))] } 1 .. 1 + int(rand(4))) . " $r");
            } elsif ($kind == 1) {
                $sheet->write_number($r, $c, int(rand(200000)) - 100000);
            } elsif ($kind == 2) {
                $sheet->write_number($r, $c, rand(10000), $money);
            } elsif ($kind == 3) {
                $sheet->write_number($r, $c, 40000 + int(rand(5000)), $date);
            } else {
                my $above = $r > 1 ? "A$r" : "B1";
                $sheet->write_formula($r, $c, "=LEN($above)+" . int(rand(100)));
            }
        }
    }
}
$book->close() or die "cannot close $out: $!\n";
