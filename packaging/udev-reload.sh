# Makes the headset's udev rule apply at once: reloads the rules and runs the
# headset's hidraw nodes through them again, so that a headset plugged in
# before the installation can be opened without a reboot or a replug.
# Does nothing where udev does not run (build machines, chroots, containers)
# and never fails.
talvo_udev_reload() {
    command -v udevadm >/dev/null 2>&1 || return 0
    [ -S /run/udev/control ] || return 0
    if command -v ischroot >/dev/null 2>&1 && ischroot; then
        return 0
    fi
    udevadm control --reload-rules >/dev/null 2>&1 || return 0
    for node in /sys/class/hidraw/hidraw*; do
        [ -e "$node/device" ] || continue
        # The parent HID device is named BUS:VENDOR:PRODUCT.INSTANCE, bus 0003
        # being USB: only the headset's nodes are replayed. "change" applies
        # the rules again without announcing a new device to programs that
        # watch for arrivals.
        case "$(basename "$(readlink -f "$node/device")")" in
            0003:03EB:2402.*) udevadm trigger --action=change "$node" >/dev/null 2>&1 || true ;;
        esac
    done
    return 0
}
