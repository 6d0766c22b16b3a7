#!/usr/bin/env bash
# make_sounds.sh: synthesises Skerrow's sounds with sox and encodes them to mp3 with lame.
# Usage: make_sounds.sh ASSETS_DIR. Every sox call runs with -R (fixed random seed) and -D (no dither)
# so the noise in the crash and the whoosh comes out the same on every run.

set -euo pipefail

assets=${1:?usage: make_sounds.sh ASSETS_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rate=44100
sx() { sox -R -D "$@"; }
# raw float wav so intermediate mixes never round; the rate goes on the null input too, so that
# lengths given in samples count samples at 44.1 kHz
gen() { local out=$1; shift; sx -r $rate -n -r $rate -c 1 -b 32 -e floating-point "$work/$out" "$@"; }
mixto() { local out=$1; shift; sx -m "$@" -b 32 -e floating-point "$work/$out"; }
hz() { awk -v m="$1" 'BEGIN { printf "%.3f", 440 * 2 ^ ((m - 69) / 12) }'; }

# Peak levels, in dBFS before encoding (the mp3 decoder overshoots by up to about 0.6 dB). The game
# plays a click over the title music and boat sounds over each other, so nothing is normalised to
# full scale: the loudest click over the loudest bar of the music still peaks below -1 dBFS. The
# crash is the game's key event and the loudest effect for its length (its body is driven hard, so
# its RMS is close to its peak); the tap sits below it and the click below both.
effect_peak=-5
click_peak=-6.5
music_peak=-9.5

# Normalise to the given peak, fade the very ends, encode.
encode() {
    local in=$1 out=$2 peak=$3 len
    len=$(soxi -s "$work/$in")
    sx "$work/$in" -b 16 "$work/final.wav" gain -n "$peak" fade q 64s "${len}s" 128s
    lame --quiet --noreplaygain -m m -b 112 --resample 44.1 "$work/final.wav" "$out"
}

# ---- button: a short pop ----
gen pop.wav synth 0.1 sine 1500/420 fade q 0.002 0.1 0.07
gen tick.wav synth 0.012 whitenoise vol 0.5 highpass 3000 fade q 0.001 0.012 0.008 pad 0 0.088
mixto button.wav -v 0.6 "$work/pop.wav" -v 0.25 "$work/tick.wav"
encode button.wav "$assets/iPad/button.mp3" $click_peak
# the menu copy is a touch lower so the two screens sound related but not identical
gen pop2.wav synth 0.095 sine 1250/360 fade q 0.002 0.095 0.07
gen tick2.wav synth 0.012 whitenoise vol 0.5 highpass 2500 fade q 0.001 0.012 0.008 pad 0 0.083
mixto button2.wav -v 0.6 "$work/pop2.wav" -v 0.2 "$work/tick2.wav"
encode button2.wav "$assets/button.mp3" $click_peak

# ---- boat tapped away: whoosh plus a little two-tone horn ----
boat() {
    local out=$1 f1=$2 f2=$3
    gen whoosh.wav synth 0.4 pinknoise highpass 500 lowpass 3500 fade t 0.12 0.4 0.26
    gen horn1.wav synth 0.2 sawtooth "$f1" sawtooth "$f2" remix - lowpass 1400 fade q 0.015 0.2 0.08 pad 0.12 0.08
    mixto "$out" -v 0.4 "$work/whoosh.wav" -v 0.35 "$work/horn1.wav"
}
boat boat.wav 330 415.3
encode boat.wav "$assets/iPad/boat.mp3" $effect_peak
boat boat2.wav 293.7 370
encode boat2.wav "$assets/boat.mp3" $effect_peak

# ---- crash: crunch of noise over a low thump, driven into overdrive ----
# The noise loses its sub-bass drift (all peak, no loudness) and the overdrive flattens what is
# left, so the crash carries about 4 dB more RMS than the tap at the same peak.
gen thump.wav synth 0.6 sine 95/32 fade q 0.004 0.6 0.55
gen crunch.wav synth 1.0 brownnoise highpass 150 lowpass 2200 gain -n tremolo 19 70 fade l 0.003 1.0 0.95
gen snap.wav synth 0.18 whitenoise vol 0.5 highpass 1200 fade l 0.001 0.18 0.17 pad 0 0.82
mixto crash_dry.wav -v 0.45 "$work/thump.wav" -v 0.4 "$work/crunch.wav" -v 0.22 "$work/snap.wav"
sx "$work/crash_dry.wav" -b 32 -e floating-point "$work/crash.wav" overdrive 6 0
encode crash.wav "$assets/iPad/carsh.mp3" $effect_peak

# ---- game over: four falling notes and a long low one with a wobble ----
jingle_note() {
    local out=$1 midi=$2 len=$3 f
    f=$(hz "$midi")
    gen "$out" synth "$len" triangle "$f" sine "$(hz $((midi + 12)))" remix - fade q 0.01 "$len" 0.1
}
jingle_note j1.wav 72 0.26
jingle_note j2.wav 69 0.26
jingle_note j3.wav 65 0.26
jingle_note j4.wav 62 0.26
gen j5.wav synth 1.0 triangle "$(hz 60)" sine "$(hz 72)" sine "$(hz 55)" remix - tremolo 5.5 35 \
    fade q 0.01 1.0 0.6
sx "$work"/j{1,2,3,4,5}.wav -b 32 -e floating-point "$work/jingle.wav"
sx "$work/jingle.wav" -b 32 -e floating-point "$work/jingle_rev.wav" gain -n -8 reverb 30 50 60 pad 0 0.3
encode jingle_rev.wav "$assets/iPad/bg.mp3" $effect_peak

# ---- title loop: a 6/8 shanty in D minor, 12 bars of 6 eighths at 4 eighths a second ----
eighth=11025  # samples: 0.25 s, so every note starts on an exact sample and the loop length is exact
melody=(
    "69 2" "74 1" "74 2" "76 1"   "77 2" "76 1" "74 2" "72 1"   "69 2" "67 1" "65 2" "67 1"   "69 5" "0 1"
    "69 2" "74 1" "74 2" "76 1"   "77 2" "79 1" "77 2" "76 1"   "74 2" "72 1" "69 2" "72 1"   "74 5" "0 1"
    "72 2" "72 1" "72 2" "74 1"   "76 2" "74 1" "72 2" "69 1"   "67 2" "69 1" "70 2" "67 1"   "69 3" "64 2" "0 1"
)
# two bass notes a bar (on beats 1 and 4), each with the chord it carries
bass=(50 45  50 48  41 48  45 52  50 45  46 48  50 45  50 45  48 43  41 48  43 50  45 52)
chords=("62 65 69" "62 65 69"  "62 65 69" "60 64 67"  "60 65 69" "60 65 69"  "61 64 69" "61 64 69"
        "62 65 69" "62 65 69"  "62 65 70" "60 64 67"  "62 65 69" "62 65 69"  "62 65 69" "62 65 69"
        "60 64 67" "59 62 67"  "60 65 69" "60 65 69"  "62 67 70" "62 67 70"  "61 64 69" "61 64 69")

parts=()
i=0
for entry in "${melody[@]}"; do
    read -r midi units <<<"$entry"
    len=$((units * eighth))
    out=m$(printf %03d $i).wav
    if [ "$midi" = 0 ]; then
        gen "$out" trim 0 "${len}s"
    else
        f=$(hz "$midi")
        gen "$out" synth "${len}s" triangle "$f" square "$f" sine "$(hz $((midi + 12)))" remix 1v0.55,2v0.12,3v0.2 \
            lowpass 3000 fade q 300s "${len}s" 2600s
    fi
    parts+=("$work/$out")
    i=$((i + 1))
done
sx "${parts[@]}" -b 32 -e floating-point "$work/melody.wav"

parts=()
i=0
for b in "${bass[@]}"; do
    len=$((3 * eighth))
    read -r c1 c2 c3 <<<"${chords[$i]}"
    gen b.wav synth "${len}s" triangle "$(hz "$b")" sine "$(hz $((b + 12)))" remix 1v0.7,2v0.25 \
        fade q 200s "${len}s" 22000s
    # the chord answers off the beat, like a squeezebox
    gen c.wav synth "$((2 * eighth))s" sine "$(hz "$c1")" sine "$(hz "$c2")" sine "$(hz "$c3")" remix - \
        fade q 800s "$((2 * eighth))s" 9000s pad "${eighth}s" 0
    out=bc$(printf %03d $i).wav
    mixto "$out" -v 1 "$work/b.wav" -v 0.28 "$work/c.wav"
    parts+=("$work/$out")
    i=$((i + 1))
done
sx "${parts[@]}" -b 32 -e floating-point "$work/bass.wav"

# a soft shaker on every eighth, accented on the beats
parts=()
for k in $(seq 0 71); do
    v=0.35
    if [ $((k % 3)) = 0 ]; then v=0.8; fi
    gen "t.wav" synth 400s whitenoise vol 0.5 highpass 6000 fade q 20s 400s 380s vol "$v" pad 0 "$((eighth - 400))s"
    cp "$work/t.wav" "$work/t$(printf %03d "$k").wav"
    parts+=("$work/t$(printf %03d "$k").wav")
done
sx "${parts[@]}" -b 32 -e floating-point "$work/shaker.wav"

mixto song.wav -v 0.4 "$work/melody.wav" -v 0.45 "$work/bass.wav" -v 0.09 "$work/shaker.wav"
# reverb on two copies back to back, keeping the second: its start already carries the tail of the
# previous pass, so the loop point is seamless
sx "$work/song.wav" "$work/song.wav" -b 32 -e floating-point "$work/song2.wav"
total=$(soxi -s "$work/song.wav")
sx "$work/song2.wav" -b 32 -e floating-point "$work/songrev.wav" gain -n -8 reverb 35 50 70 \
    trim "${total}s"
encode songrev.wav "$assets/iPad/screen.mp3" $music_peak
