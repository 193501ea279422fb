# Stand-in for the system-configuration reader: prints the value of key $2 in
# file $1 (blanks and one pair of double quotes removed) on its first line.
[ $# -eq 2 ] || exit 1
sed -n "s/^[[:space:]]*$2[[:space:]]*=[[:space:]]*//p" "$1" |
    sed -e 's/[[:space:]]*$//' -e 's/^"\(.*\)"$/\1/' | head -n 1
