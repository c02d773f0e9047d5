#!/bin/sh
# A private CUPS server for the printing tests, with one PDF queue as its default printer.
#
#   cups-test-server.sh start DIR   start it (or find it running) and print its two variables:
#                                   CUPS_SERVER (its socket) and KARAOKE_PRINT_OUT (where jobs land)
#   cups-test-server.sh stop DIR    stop it; nothing to do when none runs
#
# Everything the server keeps lives under DIR: its configuration, spool, logs, state, a HOME of its own
# and the socket DIR/cups.sock. Its one queue, "karaoke-pdf", takes PDF as it is (a PPD with a pass-through
# filter) and hands it to the backend "karaoke-out" of this script, which puts each job's file into
# DIR/out as job-N.pdf; the file appears complete (written as .part, then renamed). As root the backend
# is readable by root alone, which makes CUPS run it as root rather than as lp, so that it can reach DIR
# wherever it lies (test.sh's folder is open to its owner only).
set -eu
. "$(dirname "$0")/test-server-lib.sh"
queue=karaoke-pdf

# The server and every client call below see only DIR, never the machine's own CUPS or the caller's
# default printer choices.
export CUPS_SERVER="$dir/cups.sock"
export HOME="$dir/home"
unset PRINTER LPDEST

pid_of_server() {
    running_pid_in "$dir/cupsd.pid"
}

print_variables() {
    echo "CUPS_SERVER=$CUPS_SERVER"
    echo "KARAOKE_PRINT_OUT=$dir/out"
}

write_configuration() {
    mkdir -p "$dir/conf/ppd" "$dir/bin/backend" "$dir/spool/tmp" "$dir/log" "$dir/state" "$dir/cache" \
        "$dir/out" "$HOME"
    if [ "$(id -u)" -eq 0 ]; then
        user=lp
        group=root
        backend_mode=0700
    else
        user=$(id -un)
        group="root $(id -gn)"
        backend_mode=0755
    fi
    cat >"$dir/conf/cupsd.conf" <<CONF
Listen $dir/cups.sock
Browsing Off
BrowseLocalProtocols none
DefaultAuthType None
WebInterface No
LogLevel warn
MaxLogSize 0
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF
    cat >"$dir/conf/cups-files.conf" <<CONF
User $user
SystemGroup $group
ServerRoot $dir/conf
ServerBin $dir/bin
StateDir $dir/state
CacheDir $dir/cache
RequestRoot $dir/spool
TempDir $dir/spool/tmp
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
Printcap $dir/state/printcap
Sandboxing Relaxed
CONF
    for part in filter cgi-bin daemon monitor notifier driver; do
        ln -sfn "/usr/lib/cups/$part" "$dir/bin/$part"
    done
    # The backend: with no arguments it names its device class; otherwise it copies the job's file
    # (argument 6, or standard input) into the folder of its device URI.
    cat >"$dir/bin/backend/karaoke-out" <<'BACKEND'
#!/bin/sh
if [ $# -eq 0 ]; then
    echo 'file karaoke-out "Karaoke test PDF folder" "Karaoke test PDF folder"'
    exit 0
fi
out="${DEVICE_URI#*:}"
part="$out/job-$1.pdf.part"
if [ -n "${6:-}" ]; then
    cat "$6" >"$part" || exit 1
else
    cat >"$part" || exit 1
fi
chmod 0644 "$part"
mv "$part" "$out/job-$1.pdf"
BACKEND
    chmod "$backend_mode" "$dir/bin/backend/karaoke-out"
    # A4 paper with a printable area 0.25 inch in from each side, as real printers report one.
    cat >"$dir/karaoke-pdf.ppd" <<'PPD'
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "KARAOKE.PPD"
*Manufacturer: "Karaoke"
*Product: "(Karaoke test PDF)"
*ModelName: "Karaoke test PDF"
*ShortNickName: "Karaoke test PDF"
*NickName: "Karaoke test PDF"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter2: "application/pdf application/vnd.cups-pdf 0 -"
*OpenUI *PageSize: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]/ImagingBBox null>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]/ImagingBBox null>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "18 18 577 824"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
PPD
}

start() {
    if pid_of_server >/dev/null && lpstat -r 2>/dev/null | grep -q "is running"; then
        print_variables
        return 0
    fi
    write_configuration
    rm -f "$dir/cups.sock"
    cupsd -f -c "$dir/conf/cupsd.conf" -s "$dir/conf/cups-files.conf" >>"$dir/log/cupsd.out" 2>&1 &
    echo $! >"$dir/cupsd.pid"
    tries=0
    until lpstat -r 2>/dev/null | grep -q "is running"; do
        tries=$((tries + 1))
        if [ $tries -gt 200 ] || ! pid_of_server >/dev/null; then
            echo "$0: cupsd did not start; see $dir/log/error_log and $dir/log/cupsd.out" >&2
            return 1
        fi
        sleep 0.05
    done
    lpadmin -p "$queue" -E -v "karaoke-out:$dir/out" -P "$dir/karaoke-pdf.ppd" >>"$dir/log/cupsd.out" 2>&1 || {
        echo "$0: the queue $queue could not be made; see $dir/log/error_log" >&2
        return 1
    }
    lpadmin -d "$queue" >>"$dir/log/cupsd.out" 2>&1
    print_variables
}

stop() {
    if pid=$(pid_of_server); then
        kill "$pid" 2>/dev/null || true
        wait_or_kill "$pid" 60
    fi
    rm -f "$dir/cups.sock" "$dir/cupsd.pid"
}

case "$command" in
start) start ;;
stop) stop ;;
*) usage ;;
esac
