# Sourced by the scripts that fetch from Debian: debianMirror prints the URI of the archive
# this machine's apt uses for Debian 12 (bookworm), from its deb822 sources or a one-line list.
debianMirror()
{
    local uri=""
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        uri=$(awk '/^URIs:/ { u = $2 } /^Suites:/ && u != "" && $0 ~ /bookworm([ \t]|$)/ { print u; exit }' \
                  /etc/apt/sources.list.d/debian.sources)
    fi
    if [ -z "$uri" ]; then
        uri=$(grep -hE '^deb[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null \
                | grep -v security | awk '$3 ~ /^bookworm$/ { print $2; exit }')
    fi
    printf '%s' "$uri"
}
