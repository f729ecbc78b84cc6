#!/usr/bin/perl
# Writes a real Outlook message (.msg): an OLE2 compound file of MAPI property streams with a subject, a
# sender, a plain body, one recipient and one attachment, through the OLE writer msgconvert itself uses.
# Usage: make-message.pl OUT SUBJECT BODY ATTACHMENT-NAME ATTACHMENT-TEXT
use strict;
use warnings;
use OLE::Storage_Lite;
use Encode qw(encode decode);

my ($out, $subject, $body, $att_name, $att_data) = map { decode('UTF-8', $_) } @ARGV;
sub u { OLE::Storage_Lite::Asc2Ucs($_[0]) }
sub s16 { encode('UTF-16LE', $_[0]) }
sub stream { OLE::Storage_Lite::PPS::File->new(u($_[0]), $_[1]) }
sub dir { OLE::Storage_Lite::PPS::Dir->new(u($_[0]), undef, undef, $_[1]) }

my @attachment = (
    stream('__substg1.0_3707001F', s16($att_name)), stream('__substg1.0_3704001F', s16($att_name)),
    stream('__substg1.0_37010102', encode('UTF-8', $att_data)), stream('__substg1.0_370E001F', s16('text/csv')),
    stream('__properties_version1.0', "\0" x 8));
my @recipient = (
    stream('__substg1.0_3001001F', s16('Bob Reader')), stream('__substg1.0_3003001F', s16('bob@example.org')),
    stream('__properties_version1.0', "\0" x 8));
my @top = (
    stream('__substg1.0_0037001F', s16($subject)), stream('__substg1.0_1000001F', s16($body)),
    stream('__substg1.0_0C1A001F', s16('Ann Sender')), stream('__substg1.0_0C1F001F', s16('ann@example.org')),
    stream('__substg1.0_001A001F', s16('IPM.Note')), stream('__properties_version1.0', "\0" x 32),
    dir('__nameid_version1.0', []), dir('__recip_version1.0_#00000000', \@recipient),
    dir('__attach_version1.0_#00000000', \@attachment));
OLE::Storage_Lite::PPS::Root->new(undef, undef, \@top)->save($out) or die "cannot write $out\n";
