# Makes what a tmpfiles.d file names (the folder of the ports' lock files)
# now, as systemd-tmpfiles does at every boot, instead of at the next boot.
# Takes the file's name (looked up where systemd-tmpfiles reads them) or its
# path. Does nothing where systemd-tmpfiles is missing, and never fails.
talvo_tmpfiles_create() {
    command -v systemd-tmpfiles >/dev/null 2>&1 || return 0
    systemd-tmpfiles ${DPKG_ROOT:+--root="$DPKG_ROOT"} --create "$1" >/dev/null 2>&1 || true
    return 0
}
