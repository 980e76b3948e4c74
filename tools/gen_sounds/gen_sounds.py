#!/usr/bin/python3
"""Synthesises the game's six sounds and writes them as RIFF/WAVE files.

    gen_sounds.py [OUTPUT_DIR]      (default: resources/ of this repository)

Everything is made from oscillators and a seeded noise generator, so the
output is the same byte for byte on every run. Each sound has a fixed rate,
sample size and length, and a fixed chunk layout: "fmt " at offset 12, "data"
at offset 36, then any extra chunks. SHOOT and INTRO end right after their odd
number of data bytes, without the pad byte.
"""

import math
import os
import struct
import sys

TAU = 2.0 * math.pi


class Noise:
    """A small linear congruential generator: white noise in [-1, 1)."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return (self.state >> 8) / 8388608.0 - 1.0


def fade_edges(signal, rate, fade_in=0.002, fade_out=0.010):
    """Starts and ends every sound on silence, so that nothing clicks."""
    n = len(signal)
    a = max(1, int(rate * fade_in))
    b = max(1, int(rate * fade_out))
    for i in range(min(a, n)):
        signal[i] *= i / a
    for i in range(min(b, n)):
        signal[n - 1 - i] *= i / b
    return signal


def remove_dc(signal):
    mean = sum(signal) / len(signal)
    return [v - mean for v in signal]


def normalise(signal, peak):
    top = max(abs(v) for v in signal) or 1.0
    return [v * peak / top for v in signal]


def highpass(signal, rate, cutoff):
    """One-pole high pass: keeps noise free of any DC drift."""
    rc = 1.0 / (TAU * cutoff)
    alpha = rc / (rc + 1.0 / rate)
    out = [0.0] * len(signal)
    prev_in = prev_out = 0.0
    for i, v in enumerate(signal):
        prev_out = alpha * (prev_out + v - prev_in)
        prev_in = v
        out[i] = prev_out
    return out


def lowpass_step(state, value, coeff):
    return state + coeff * (value - state)


def lp_coeff(rate, cutoff):
    return 1.0 - math.exp(-TAU * cutoff / rate)


def to_pcm8(signal):
    return bytes(max(1, min(255, int(math.floor(v * 127.0 + 128.5)))) for v in signal)


def to_pcm16(signal):
    return b"".join(
        struct.pack("<h", max(-32767, min(32767, int(math.floor(v * 32767.0 + 0.5)))))
        for v in signal)


def info_chunk(name):
    """A "LIST" chunk of type "INFO" naming the sound and its maker."""
    def sub(tag, text):
        body = text.encode("ascii") + b"\0"
        if len(body) & 1:
            body += b"\0"
        return tag + struct.pack("<I", len(body)) + body
    body = b"INFO" + sub(b"INAM", name) + sub(b"ISFT", "Grindlor sound generator")
    return b"LIST" + struct.pack("<I", len(body)) + body


def wave_file(rate, bits, data, extra=b"", pad=True):
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * bits // 8, bits // 8, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
    body += b"data" + struct.pack("<I", len(data)) + data
    if len(data) & 1 and pad:
        body += b"\0"
    body += extra
    return b"RIFF" + struct.pack("<I", len(body)) + body


# ---------------------------------------------------------------- effects


def make_shoot(rate, n):
    """A sharp cannon shot: a crack, a falling thump and a short burst of blast."""
    noise = Noise(0x5407)
    out = [0.0] * n
    lp = 0.0
    phase = 0.0
    c_lp = lp_coeff(rate, 1400.0)
    for i in range(n):
        t = i / rate
        w = noise.next()
        # The crack: bright noise over the first few milliseconds.
        crack = w * math.exp(-t / 0.006)
        # The blast: darker noise dying away.
        lp = lowpass_step(lp, w, c_lp)
        blast = lp * 2.2 * math.exp(-t / 0.070)
        # The thump: a pitch falling from 170 Hz to 45 Hz.
        freq = 45.0 + 125.0 * math.exp(-t / 0.030)
        phase += TAU * freq / rate
        thump = math.sin(phase) * math.exp(-t / 0.085)
        out[i] = 0.55 * crack + 0.7 * blast + 0.9 * thump
    out = highpass(out, rate, 25.0)
    out = normalise(out, 0.55)
    return fade_edges(out, rate, 0.0015, 0.030)


def make_hit(rate, n):
    """A heavier metallic hit: a clang of inharmonic partials over a dull thud."""
    noise = Noise(0x417)
    partials = [  # frequency, level, decay in seconds
        (287.0, 0.50, 0.30), (611.0, 0.42, 0.22), (1043.0, 0.34, 0.16),
        (1519.0, 0.26, 0.12), (2203.0, 0.18, 0.08), (2971.0, 0.12, 0.05),
        (3862.0, 0.07, 0.035),
    ]
    out = [0.0] * n
    lp = 0.0
    c_lp = lp_coeff(rate, 2500.0)
    phase = 0.0
    for i in range(n):
        t = i / rate
        v = 0.0
        for k, (f, a, d) in enumerate(partials):
            # A slight downward bend as the plate settles.
            v += a * math.exp(-t / d) * math.sin(TAU * f * t * (1.0 - 0.004 * min(t, 0.3)) + k)
        lp = lowpass_step(lp, noise.next(), c_lp)
        v += 1.6 * lp * math.exp(-t / 0.018)
        freq = 70.0 + 60.0 * math.exp(-t / 0.04)
        phase += TAU * freq / rate
        v += 0.75 * math.sin(phase) * math.exp(-t / 0.12)
        out[i] = v
    out = highpass(out, rate, 30.0)
    out = normalise(out, 0.55)
    return fade_edges(out, rate, 0.001, 0.040)


def make_bounce(rate, n):
    """A short bright ricochet ping whose pitch whines down."""
    noise = Noise(0xB0)
    out = [0.0] * n
    phase = 0.0
    for i in range(n):
        t = i / rate
        freq = 1500.0 + 1900.0 * math.exp(-t / 0.09)
        # A quick wobble, as a shell spinning off a wall.
        freq *= 1.0 + 0.012 * math.sin(TAU * 23.0 * t)
        phase += TAU * freq / rate
        env = math.exp(-t / 0.075) + 0.15 * math.exp(-t / 0.25)
        # The second harmonic only where it stays below the Nyquist limit.
        upper = 0.25 * min(1.0, max(0.0, (0.43 * rate - 2.0 * freq) / 600.0))
        ring = math.sin(phase) + upper * math.sin(2.0 * phase + 0.5)
        tick = noise.next() * math.exp(-t / 0.003)
        out[i] = env * ring + 0.6 * tick
    out = highpass(out, rate, 40.0)
    out = normalise(out, 0.66)
    return fade_edges(out, rate, 0.001, 0.060)


def make_explode(rate, n):
    """A long rumbling explosion: a burst that darkens and dies away."""
    noise = Noise(0xE8)
    crackle = Noise(0xC7)
    out = [0.0] * n
    lp1 = lp2 = lp3 = 0.0
    c_sub = lp_coeff(rate, 70.0)
    rumble_phase = 0.0
    burst = 0.0
    for i in range(n):
        t = i / rate
        w = noise.next()
        # The cut-off falls from bright to dark as the blast rolls on.
        cutoff = 180.0 + 2600.0 * math.exp(-t / 0.35)
        c = lp_coeff(rate, cutoff)
        lp1 = lowpass_step(lp1, w, c)
        lp2 = lowpass_step(lp2, lp1, c)
        lp3 = lowpass_step(lp3, w, c_sub)
        env = (1.0 - math.exp(-t / 0.004)) * math.exp(-t / 0.75)
        # Debris: sparse crackles in the first second.
        if crackle.next() > 0.9965 and t < 1.3:
            burst = 1.0
        burst *= 0.992
        rumble_phase += TAU * (38.0 + 10.0 * math.sin(TAU * 0.7 * t)) / rate
        rumble = math.sin(rumble_phase) * math.exp(-t / 1.0)
        out[i] = env * (2.4 * lp2 + 9.0 * lp3) + 0.25 * rumble + 0.35 * burst * w * math.exp(-t / 0.6)
    out = highpass(out, rate, 22.0)
    out = normalise(out, 0.62)
    # A long fade out, so that the rumble is gone before the last sample.
    out = fade_edges(out, rate, 0.002, 0.25)
    return remove_dc(out)


NOTE_NAMES = {"C": 0, "C#": 1, "D": 2, "D#": 3, "E": 4, "F": 5, "F#": 6, "G": 7, "G#": 8,
              "A": 9, "A#": 10, "B": 11}


def note_freq(name):
    pitch, octave = name[:-1], int(name[-1])
    midi = 12 * (octave + 1) + NOTE_NAMES[pitch]
    return 440.0 * 2.0 ** ((midi - 69) / 12.0)


def bell_tone(freq, t, rate, ring=1.0):
    """A bright chime: a few harmonics, the upper ones fading first."""
    v = 0.0
    for k, a, d in ((1, 1.0, 0.45), (2, 0.45, 0.25), (3, 0.25, 0.14), (4, 0.12, 0.09)):
        if freq * k < rate * 0.45:
            v += a * math.exp(-t / (d * ring)) * math.sin(TAU * freq * k * t)
    return v


def make_bonus(rate, n):
    """A cheerful rising pick-up jingle: an arpeggio up two octaves, a quick
    run to the top, then a ringing chord with a twinkle over it."""
    out = [0.0] * n
    events = []  # start in seconds, frequency, level, ring
    for i, p in enumerate(["C5", "E5", "G5", "C6", "E6", "G6", "C7"]):
        events.append((i * 0.085, note_freq(p), 0.8, 0.6))
    for i, p in enumerate(["G6", "A6", "B6"]):
        events.append((0.68 + i * 0.07, note_freq(p), 0.6, 0.5))
    chord = 0.89
    for p in ("C5", "G5", "C6", "E6", "G6", "C7"):
        events.append((chord, note_freq(p), 0.5, 2.2))
    # The twinkle: high notes, softer and softer, over the ringing chord.
    for j in range(16):
        p = ["E7", "G7", "C8", "G7"][j % 4]
        events.append((chord + 0.12 + j * 0.14, note_freq(p), 0.30 * 0.86 ** j, 0.5))
    for start, freq, level, ring in events:
        first = int(start * rate)
        length = n - first
        for i in range(length):
            t = i / rate
            attack = min(1.0, t / 0.003)
            out[first + i] += level * attack * bell_tone(freq, t, rate, ring)
    out = highpass(out, rate, 30.0)
    out = normalise(out, 0.55)
    return fade_edges(out, rate, 0.001, 0.40)


# ---------------------------------------------------------------- title tune

BAR_STEPS = 16  # sixteenth notes in a bar
BARS = 8

# The tune in A minor, bar by bar: (note, length in sixteenths).
MELODY = [
    [("A4", 2), ("C5", 2), ("E5", 4), ("D5", 2), ("C5", 2), ("A4", 4)],
    [("C5", 2), ("A4", 2), ("F4", 4), ("A4", 2), ("C5", 2), ("F5", 4)],
    [("E5", 4), ("G5", 2), ("E5", 2), ("C5", 4), ("D5", 2), ("E5", 2)],
    [("D5", 6), ("B4", 2), ("G4", 4), ("B4", 2), ("D5", 2)],
    [("A5", 4), ("G5", 2), ("E5", 2), ("A5", 4), ("B5", 2), ("C6", 2)],
    [("A5", 6), ("F5", 2), ("C5", 4), ("F5", 2), ("A5", 2)],
    [("G5", 4), ("F5", 2), ("E5", 2), ("D5", 4), ("B4", 2), ("D5", 2)],
    [("E5", 4), ("D5", 2), ("B4", 2), ("G#4", 4), ("B4", 4)],
]
# Root, fifth and the chord tones for the arpeggio.
CHORDS = [
    ("A2", "E3", ["A3", "C4", "E4"]), ("F2", "C3", ["F3", "A3", "C4"]),
    ("C3", "G3", ["C4", "E4", "G4"]), ("G2", "D3", ["G3", "B3", "D4"]),
    ("A2", "E3", ["A3", "C4", "E4"]), ("F2", "C3", ["F3", "A3", "C4"]),
    ("G2", "D3", ["G3", "B3", "D4"]), ("E2", "B2", ["E3", "G#3", "B3"]),
]


def make_intro(rate, n):
    """A 16-second march that loops: every note is laid into a circular
    buffer, so tails that run past the end carry on at the start and the
    seam is as smooth as any other moment of the tune."""
    out = [0.0] * n
    steps = BAR_STEPS * BARS

    def at(step):
        return (step * n) // steps

    def lay(first, length, render):
        for i in range(length):
            out[(first + i) % n] += render(i / rate)

    def lead(freq, dur):
        def render(t):
            vib = 1.0 + 0.004 * math.sin(TAU * 5.5 * t) * min(1.0, t / 0.15)
            ph = TAU * freq * vib * t
            v = 0.0
            # A hollow reed: odd harmonics, kept below the Nyquist limit.
            for k, a in ((1, 1.0), (2, 0.18), (3, 0.38), (5, 0.16), (7, 0.07)):
                if freq * k < rate * 0.42:
                    v += a * math.sin(k * ph)
            env = min(1.0, t / 0.008) * (0.75 + 0.25 * math.exp(-t / 0.08))
            if t > dur:
                env *= math.exp(-(t - dur) / 0.03)
            return 0.30 * env * v
        return render

    def bass(freq):
        def render(t):
            ph = TAU * freq * t
            v = sum(math.sin(k * ph) / k for k in range(1, 6) if freq * k < rate * 0.42)
            return 0.30 * min(1.0, t / 0.004) * math.exp(-t / 0.16) * v
        return render

    def pluck(freq):
        def render(t):
            ph = TAU * freq * t
            return 0.085 * min(1.0, t / 0.002) * math.exp(-t / 0.07) * (
                math.sin(ph) + 0.3 * math.sin(2 * ph))
        return render

    def kick(t):
        # The pitch falls from 140 Hz to 45 Hz; the phase is its integral.
        ph = TAU * (45.0 * t + 95.0 * 0.025 * (1.0 - math.exp(-t / 0.025)))
        return 0.55 * min(1.0, t / 0.002) * math.exp(-t / 0.13) * math.sin(ph)

    snare_noise = Noise(0x5AE)
    snare_table = highpass([snare_noise.next() for _ in range(int(rate * 0.25))], rate, 900.0)
    hat_noise = Noise(0x4A7)
    hat_table = highpass([hat_noise.next() for _ in range(int(rate * 0.06))], rate, 3200.0)

    def snare(level):
        def render(t):
            i = int(t * rate)
            tone = math.sin(TAU * 185.0 * t) * math.exp(-t / 0.05)
            return level * min(1.0, t / 0.001) * (
                0.55 * snare_table[i] * math.exp(-t / 0.09) + 0.3 * tone)
        return render

    def hat(level):
        def render(t):
            return level * min(1.0, t / 0.001) * hat_table[int(t * rate)] * math.exp(-t / 0.018)
        return render

    step_len = n / steps
    for bar in range(BARS):
        base = bar * BAR_STEPS
        pos = base
        for note, length in MELODY[bar]:
            dur = length * step_len / rate * 0.88
            lay(at(pos), int(length * step_len + rate * 0.15), lead(note_freq(note), dur))
            pos += length
        root, fifth, tones = CHORDS[bar]
        pattern = [root, root, root.replace(root[-1], str(int(root[-1]) + 1)), root,
                   fifth, root, root.replace(root[-1], str(int(root[-1]) + 1)), fifth]
        for k, note in enumerate(pattern):
            lay(at(base + 2 * k), int(rate * 0.6), bass(note_freq(note)))
        for k in range(BAR_STEPS):
            tone = tones[[0, 1, 2, 1][k % 4]]
            lay(at(base + k), int(rate * 0.35), pluck(note_freq(tone) * 2.0))
        for k in (0, 8, 10):
            lay(at(base + k), int(rate * 0.5), kick)
        fill = bar == BARS - 1
        for k in (4, 12) + ((13, 14, 15) if fill else ()):
            lay(at(base + k), int(rate * 0.24), snare(0.42 if k in (4, 12) else 0.3))
        for k in range(0, BAR_STEPS, 2):
            lay(at(base + k), int(rate * 0.055), hat(0.16 if k % 4 == 2 else 0.10))
    out = remove_dc(out)  # a constant offset: removing it keeps the loop seamless
    return normalise(out, 0.88)


# ---------------------------------------------------------------- the files

SOUNDS = [
    # file, rate, bits, data bytes, maker, extra chunks, pad an odd data chunk
    ("shoot.wav", 11025, 8, 2951, make_shoot, [], False),
    ("hit.wav", 16000, 16, 16546, make_hit, ["LIST"], True),
    ("bounce.wav", 11025, 8, 5842, make_bounce, [], True),
    ("explode.wav", 11025, 8, 29710, make_explode, ["LIST", "fact"], True),
    ("bonus.wav", 22050, 8, 77891, make_bonus, [], True),
    ("intro.wav", 11025, 8, 176499, make_intro, [], False),
]


def build(entry):
    name, rate, bits, size, maker, extras, pad = entry
    frames = size // (bits // 8)
    signal = maker(rate, frames)
    data = to_pcm8(signal) if bits == 8 else to_pcm16(signal)
    assert len(data) == size
    extra = b""
    for chunk in extras:
        if chunk == "LIST":
            extra += info_chunk(name[:-4].capitalize())
        elif chunk == "fact":
            extra += b"fact" + struct.pack("<II", 4, frames)
    return wave_file(rate, bits, data, extra, pad)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "resources")
    os.makedirs(out_dir, exist_ok=True)
    only = set(sys.argv[2:])
    for entry in SOUNDS:
        if only and entry[0] not in only:
            continue
        # Written beside its place and renamed: a file that is there is whole.
        path = os.path.join(out_dir, entry[0])
        with open(path + ".part", "wb") as f:
            f.write(build(entry))
        os.replace(path + ".part", path)


if __name__ == "__main__":
    main()
