# A fresh Wine prefix with one persistent server, for the scripts that run
# the Windows build under Wine (sourced):
#
#   wine_prefix_start DIR   makes the prefix DIR, exported as WINEPREFIX, and
#                           sets it up; on failure prints wineboot's output
#   wine_prefix_stop        stops its server and removes the server's directory
#   wine_server_directory   the name of that directory (see below)
#
# Every Wine run here has no debug output, no .NET or HTML engine to install,
# and a UTF-8 locale (Wine decodes the command line by the locale).
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=C.UTF-8
wine_server_started=0

# Debian's Wine puts the server's socket into a directory wine-XXXXXX under
# TMPDIR, names it in the prefix's file "wineserver", and leaves it behind.
# A run that lost TMPDIR would look for it under /tmp instead.
wine_server_directory() {
  local name
  name=$(cat "$WINEPREFIX/wineserver" 2>/dev/null) || return 1
  [[ $name =~ ^wine-[A-Za-z0-9]+$ ]] && echo "$name"
}

# The persistent server comes first, so that wineboot's services (which keep
# the standard streams they were started with) belong to it and stay up for
# the whole run: a service started later by a test's program would hold that
# test's output pipes open.
wine_prefix_start() {
  export WINEPREFIX=$1
  local try status
  # A set-up that fails (it has, on a busy machine, with nothing in its log)
  # is tried once more in a prefix made anew.
  for try in 1 2; do
    echo "Setting up a Wine prefix in $WINEPREFIX"
    mkdir -p "$WINEPREFIX" || return 1
    # Console programs need no display: the null display driver, in place
    # before the prefix is set up, keeps the desktop that wineboot starts
    # from trying X11, which fails without a display and reports that the
    # desktop did not start.
    printf '%s\n' 'WINE REGISTRY Version 2' '#arch=win64' '' \
      '[Software\\Wine\\Drivers]' '"Graphics"="null"' >"$WINEPREFIX/user.reg"
    wineserver -p
    wine_server_started=1
    # Into a file: the services that wineboot starts keep its output open.
    wineboot -i >"$WINEPREFIX/wineboot.log" 2>&1 </dev/null
    status=$?
    [[ $status == 0 ]] && return 0
    echo "wineboot -i ended with status $status (try $try):" >&2
    cat "$WINEPREFIX/wineboot.log" >&2
    wine_prefix_stop
    rm -rf "$WINEPREFIX"
  done
  return 1
}

wine_prefix_stop() {
  local name base
  [[ $wine_server_started == 1 ]] || return 0
  name=$(wine_server_directory)
  for base in "${TMPDIR:-/tmp}" /tmp; do
    if [[ -n $name && -d $base/$name ]]; then
      TMPDIR=$base wineserver -k >/dev/null 2>&1
      TMPDIR=$base wineserver -w >/dev/null 2>&1
      rm -rf "${base:?}/$name"
    fi
  done
  wine_server_started=0
}
