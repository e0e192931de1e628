# Shared by the build and test scripts: set up the machine, then configure.
set -euo pipefail

projectRoot=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)

bash "$projectRoot/scripts/setup.sh" ${setupOptions[@]+"${setupOptions[@]}"}

# configure BUILD_DIR [CMAKE_ARGS...]
configure()
{
    local dir="$1"
    shift
    local generator=()
    if [ ! -f "$dir/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
        generator=(-G Ninja)
    fi
    cmake -S "$projectRoot" -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release "$@"
}

# bundlePath BUILD_DIR
bundlePath()
{
    cat "$1/bundle-path.txt"
}
