#!/usr/bin/env bash
# Runs a service's commands the way systemd starts them, where systemd is not process 1 (a
# throwaway root, a container): the unit file and its drop-ins from /etc/systemd/system and
# /usr/lib/systemd/system, a template's instance (%i), the user, group and supplementary
# groups, the working directory, the umask, the runtime directory made afresh, a clean
# environment with the unit's Environment= and NAME=VALUE arguments (as a drop-in would add
# them), no new privileges and no capabilities; then every ExecStartPre= and every
# ExecStart= in order, the last one in place of this script, so that its process id is the
# service's. The namespaces and filters of the sandbox are not made. As root.
# usage: run_unit.sh UNIT [NAME=VALUE...]
set -euo pipefail
unit=$1
shift

instance=""
file_unit=$unit
if [[ $unit == *@?*.* ]]; then
  instance=${unit#*@}
  instance=${instance%.*}
  file_unit=${unit%%@*}@.${unit##*.}
fi
fragment=""
for dir in /etc/systemd/system /usr/lib/systemd/system; do
  if [ -f "$dir/$file_unit" ]; then
    fragment=$dir/$file_unit
    break
  fi
done
[ -n "$fragment" ] || { echo "run_unit: no unit file $file_unit" >&2; exit 1; }
# Drop-ins by name, a name in /etc hiding the same in /usr/lib.
declare -A dropins=()
for dir in /usr/lib/systemd/system /etc/systemd/system; do
  for name in "$file_unit" "$unit"; do
    for conf in "$dir/$name.d"/*.conf; do
      [ -f "$conf" ] && dropins[$(basename "$conf")]=$conf
    done
  done
done
files=("$fragment")
if [ ${#dropins[@]} -gt 0 ]; then
  mapfile -t names < <(printf '%s\n' "${!dropins[@]}" | sort)
  for name in "${names[@]}"; do files+=("${dropins[$name]}"); done
fi

# The [Service] settings: the last value of each, the command lists with their resets.
declare -A setting=()
pre=() start=() environment=()
section=""
while IFS= read -r line; do
  case $line in
    "["*"]") section=$line; continue ;;
    "" | "#"* | ";"*) continue ;;
  esac
  [ "$section" = "[Service]" ] || continue
  key=${line%%=*} value=${line#*=}
  value=${value//%i/$instance}
  case $key in
    ExecStartPre) if [ -z "$value" ]; then pre=(); else pre+=("$value"); fi ;;
    ExecStart) if [ -z "$value" ]; then start=(); else start+=("$value"); fi ;;
    Environment) if [ -z "$value" ]; then environment=(); else read -r -a words <<<"$value" && environment+=("${words[@]}"); fi ;;
    *) setting[$key]=$value ;;
  esac
done < <(cat "${files[@]}")
[ ${#start[@]} -gt 0 ] || { echo "run_unit: $unit has no ExecStart=" >&2; exit 1; }
if [ ${#start[@]} -gt 1 ] && [ "${setting[Type]:-}" != oneshot ]; then
  echo "run_unit: only a oneshot service has several ExecStart= lines" >&2
  exit 1
fi

user=${setting[User]:-root}
group=${setting[Group]:-$(id -gn "$user")}
home=$(getent passwd "$user" | cut -d: -f6)
groups=$(id -Gn "$user" | tr ' ' ',')
for extra in ${setting[SupplementaryGroups]:-}; do groups+=",$extra"; done
base_environment=(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
  "USER=$user" "LOGNAME=$user" "HOME=$home" "SHELL=$(getent passwd "$user" | cut -d: -f7)")
if [ -n "${setting[RuntimeDirectory]:-}" ]; then
  runtime=/run/${setting[RuntimeDirectory]}
  rm -rf "$runtime"
  install -d -o "$user" -g "$group" -m "${setting[RuntimeDirectoryMode]:-0755}" "$runtime"
  base_environment+=("RUNTIME_DIRECTORY=$runtime")
fi
if [ -n "${setting[StateDirectory]:-}" ]; then
  base_environment+=("STATE_DIRECTORY=/var/lib/${setting[StateDirectory]}")
fi
privileges=(--reuid="$user" --regid="$group" --groups="$groups" --inh-caps=-all)
[ "${setting[NoNewPrivileges]:-no}" = yes ] && privileges+=(--no-new-privs)
[ "${setting[CapabilityBoundingSet]-unset}" = "" ] && privileges+=(--bounding-set=-all)

umask "${setting[UMask]:-0022}"
# As systemd does: the root directory unless the unit names one ("~" is the user's home).
working=${setting[WorkingDirectory]:-/}
[ "$working" = "~" ] && working=$home
cd "$working"
run() { # exec|wait, command line, NAME=VALUE...
  local how=$1 line=$2 words
  shift 2
  read -r -a words <<<"$line"
  case $line in
    /*\"* | /*\'*) echo "run_unit: $unit: quoted words are not split here: $line" >&2; exit 1 ;;
    /*) ;;
    *) echo "run_unit: $unit: only plain absolute commands are run here: $line" >&2; exit 1 ;;
  esac
  local command=(env -i "${base_environment[@]}" "${environment[@]}" "$@"
    setpriv "${privileges[@]}" -- "${words[@]}")
  if [ "$how" = exec ]; then exec "${command[@]}"; fi
  "${command[@]}"
}
for command in "${pre[@]}"; do run wait "$command" "$@"; done
last=$((${#start[@]} - 1))
for ((i = 0; i < last; i++)); do run wait "${start[i]}" "$@"; done
run exec "${start[last]}" "$@"
