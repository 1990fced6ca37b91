#!/usr/bin/perl
# programs.pl FILE...: "KIND WORD FILE" for each program a shell script (sh),
# a test source (cpp) or a CMake file (cmake) calls or probes for: the words
# at the start of each command, by a rough reading of the text.
use strict; use warnings;
my %seen;
sub emit { my ($kind, $w, $f) = @_; return unless defined $w && $w =~ /^[A-Za-z][A-Za-z0-9_.+-]*$/ || (defined $w && $w =~ m{^/[A-Za-z0-9_./+-]+$});
  print "$kind $w $f\n" unless $seen{"$kind $w $f"}++; }
my $wrap = qr/^(?:env|exec|command|nice|timeout|taskset|setsid|sudo|xargs|stdbuf|time|nohup|builtin)$/;
sub first_words { # segments of shell text -> command words
  my ($text, $kind, $f) = @_;
  $text =~ s/\\\n/ /g;
  # command -v NAME: a program probed for
  while ($text =~ /command\s+-v\s+["']?([A-Za-z][\w.+-]*)/g) { emit($kind, $1, $f); }
  for my $seg (split /\|\||&&|[|;&\n`(){}]|\$\(|\bthen\b|\bdo\b|\belse\b|\bif\b|\bwhile\b|\buntil\b|!/, $text) {
    my @w = split ' ', $seg;
    while (@w) {
      my $x = $w[0];
      if ($x =~ /^[A-Za-z_][A-Za-z0-9_]*=/) { shift @w; next; }      # assignments
      if ($x =~ $wrap) { shift @w;                                      # wrappers and their options
        while (@w && ($w[0] =~ /^-/ || $w[0] =~ /^[A-Za-z_][A-Za-z0-9_]*=/ || ($x =~ /^(nice|timeout|taskset)$/ && $w[0] =~ /^[\d.,smh-]+$/))) {
          my $o = shift @w; shift @w if $x eq 'nice' && $o eq '-n' || $x eq 'taskset' && $o eq '-c' || $x eq 'env' && $o eq '-u';
        }
        next; }
      last;
    }
    next unless @w;
    my $c = $w[0]; $c =~ s/^["']//; $c =~ s/["']$//;
    next if $c =~ /^-/;
    emit($kind, $c, $f);
  }
}
for my $f (@ARGV) {
  open my $fh, '<', $f or die "$f: $!"; local $/; my $s = <$fh>; close $fh;
  if ($f =~ /\.(cpp|h)$/) {
    # Only files that run commands; a literal that starts a command line.
    next unless $s =~ /\b(?:system|popen|exec[lv]p?e?|posix_spawnp?|run_tool|have_tool|have|Shell|run)\s*\(/;
    # A literal that starts a command: one a call runs or probes at once, or
    # the start of a command line kept in a variable; in any literal, what
    # follows a pipe or a list.
    while ($s =~ /(\b(?:system|popen|execl|execlp|execvp|run_tool|have_tool|have|Shell|run)\s*\(\s*(?:\(\s*)?(?:std::string\s*\(\s*)?|\b(?:cmd|command|probe)\s*=\s*)?"((?:[^"\\\n]|\\.)*)"/g) {
      my ($start, $l) = ($1, $2);
      $l =~ s/\\"/"/g; $l =~ s/'[^']*'/ Q /g;
      first_words($l, 'cpp', $f) if defined $start;
      my @rest = split /\|\||&&|[|;]|\$\(/, $l;
      shift @rest;
      first_words($_, 'cpp', $f) for @rest;
    }
  } elsif ($f =~ /(CMakeLists\.txt|\.cmake)$/) {
    $s =~ s/#[^\n]*//g;
    while ($s =~ /\bCOMMAND\s+("?)([A-Za-z][\w.+-]*)\1[\s)]/g) { emit('cmake', $2, $f); }
    while ($s =~ /\bsh -c "([^"]*)"/g) { first_words($1, 'cmake', $f); }
  } else {
    # comments, then quoted texts (their command substitutions stay)
    $s =~ s/^\s*#[^\n]*//mg; $s =~ s/[ \t]#[^\n]*//g;
    # expansions, here-documents (data), arithmetic and array values
    $s =~ s/\$\{[^{}]*\}/V/g; $s =~ s/\$(?:\w+|[@*#?\$!])/V/g;
    $s =~ s/\)(?=[\/\w.])/) V/g;
    $s =~ s/<<-?\s*(['"]?)(\w+)\1([^\n]*)\n.*?\n\s*\2\n/ $3\n/gs;
    $s =~ s/\$?\(\((?:[^()]|\([^()]*\))*\)\)/ Q /g;
    $s =~ s/([A-Za-z_]\w*)=\([^()]*\)/$1=Q/g;
    $s =~ s/'[^'\n]*'/ Q /g;
    $s =~ s/"((?:[^"\\]|\\.)*)"/my $in = $1; my @subs = ($in =~ m{\$\(([^()]*)\)}g); @subs ? ' Q ; ' . join(' ; ', @subs) . ' ; ' : ' Q '/ge;
    # for VAR in WORDS; do ... command -v "$VAR"
    while ($s =~ /for\s+(\w+)\s+in\s+([^;\n]*);\s*do[^\n]*command\s+-v\s+Q/g) { emit('sh', $_, $f) for split ' ', $2; }
    first_words($s, 'sh', $f);
  }
}
