# Turns one command's --help (CLI11's layout) into roff for the manual page:
# the description, the usage and the footer as filled paragraphs, and every
# positional, option and example as a tagged paragraph whose tag is bold.
# Minus signs are written \- so that no line breaks inside an option's name.
function roff(text) {
  gsub(/\\/, "\\e", text)
  gsub(/-/, "\\-", text)
  if (text ~ /^[.']/) text = "\\&" text
  return text
}
function paragraph() {
  if (!in_paragraph) print ".PP"
  in_paragraph = 1
}
/^$/ { next }
/^Usage: / {
  print ".PP"
  print "\\fBUsage:\\fR " roff(substr($0, 8))
  in_paragraph = 0
  next
}
/^[A-Z][A-Za-z ]*:$/ {
  print ".PP"
  print "\\fB" roff($0) "\\fR"
  in_paragraph = 0
  next
}
/^  [^ ]/ {
  # A tag, with its text after two or more spaces or on the lines below.
  line = substr($0, 3)
  tag = line
  text = ""
  if (match(line, /  +/)) {
    tag = substr(line, 1, RSTART - 1)
    text = substr(line, RSTART + RLENGTH)
  }
  print ".TP"
  print "\\fB" roff(tag) "\\fR"
  if (text != "") print roff(text)
  in_paragraph = 0
  next
}
/^   / {
  sub(/^ +/, "")
  print roff($0)
  next
}
{
  paragraph()
  print roff($0)
}
