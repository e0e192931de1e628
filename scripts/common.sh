# Shared by the build and test scripts: set up the machine, then configure.
set -euo pipefail

projectRoot=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
buildDir="${VYX_BUILD_DIR:-$projectRoot/build}"

bash "$projectRoot/scripts/setup.sh" ${setupOptions[@]+"${setupOptions[@]}"}

configure()
{
    local generator=()
    if [ ! -f "$buildDir/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
        generator=(-G Ninja)
    fi
    cmake -S "$projectRoot" -B "$buildDir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release "$@"
}

bundlePath()
{
    cat "$buildDir/bundle-path.txt"
}
