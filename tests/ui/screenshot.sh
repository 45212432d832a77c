# Sourced by the UI tests. shot FILE: the whole screen as a PNG. A window that disappears
# while the picture is taken makes `import` fail; the next try gets a settled tree. A
# screenshot is for looking at, so a last failure only warns.
shot() {
  local i
  for i in 1 2 3; do
    import -window root "$1" 2>/dev/null && return 0
    sleep 0.2
  done
  echo "warning: no screenshot $1"
}
