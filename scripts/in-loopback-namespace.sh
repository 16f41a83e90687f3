#!/usr/bin/env bash
# Runs a command in a network namespace of its own with only the loopback interface up,
# and liblsl confined to this machine (an lsl_api.cfg through LSLAPICFG): no Lab
# Streaming Layer packet of a test or a measurement can reach another interface, and no
# outlet of a lab's network is seen. Every test and script that opens an outlet or an
# inlet runs through it:
#   scripts/in-loopback-namespace.sh COMMAND [ARGUMENTS...]
# As root it uses `unshare -n`; otherwise a user namespace maps the caller to root in it
# (`unshare -rn`), where the kernel allows that.
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
  if [ $# -eq 0 ]; then
    echo "usage: $(basename "$0") COMMAND [ARGUMENTS...]" >&2
    exit 2
  fi
  if [ "$(id -u)" -eq 0 ]; then
    exec unshare --net -- "$0" --inside "$@"
  fi
  exec unshare --net --map-root-user -- "$0" --inside "$@"
fi
shift

ip link set lo up
config_dir=$(mktemp -d "${TMPDIR:-/tmp}/vemora-lsl.XXXXXX")
trap 'rm -rf "$config_dir"' EXIT
# Loopback only: the machine scope (multicast to 127.0.0.1, time-to-live 0), no IPv6,
# the only known peer this machine, and a session of its own so that two runs at once
# (each in its own namespace anyway) never see each other's streams.
cat >"$config_dir/lsl_api.cfg" <<CONFIG
[ports]
IPv6 = disable

[multicast]
ResolveScope = machine
MachineAddresses = {127.0.0.1}
Interfaces = {127.0.0.1}
TTLOverride = 0

[lab]
KnownPeers = {127.0.0.1}
SessionID = vemora-loopback-$$

[log]
level = -2
CONFIG
export LSLAPICFG="$config_dir/lsl_api.cfg"
# A Windows program under wine reads the file through wine's Z: drive (the Unix root).
case "$(basename "$1")" in
  wine | wine64 | wine64-stable | wine-stable)
    LSLAPICFG="Z:${LSLAPICFG//\//\\}"
    ;;
esac
# Said to the programs inside: they refuse to open outlets in tests without it.
export VEMORA_LOOPBACK_NAMESPACE=1
# Not exec: the trap removes the configuration afterwards.
"$@"
