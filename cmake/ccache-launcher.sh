#!/bin/sh
# Compiler launcher: ccache with paths taken relative to the project, so that
# builds from another clone of the repository share the cache.
CCACHE_BASEDIR=$(cd "$(dirname "$0")/.." && pwd)
CCACHE_NOHASHDIR=true
export CCACHE_BASEDIR CCACHE_NOHASHDIR
exec ccache "$@"
