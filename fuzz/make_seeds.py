#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes the named seeds of the entry-point fuzz targets that reach the
paths random inputs seldom reach: a call handing back more chunks than the
chunk list first holds, the band-data length refusal, lines too long for
their slot at every kind of record, skips of more than 32767 bands, eight
planes of dense 32767-pixel-wide data, allocations failing in band emission
and at the page end. Each seed is a fuzz input in the targets' own format
(fuzz/support/fuzz_host.h, entry_points_fuzz.cpp, failure_repeat_fuzz.cpp);
the fuzzers start from them.

  python3 fuzz/make_seeds.py        (rewrites the seeds it names)
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# Indices into the targets' code tables (kGroupCodes, kGradeCodes).
GROUP = {0: 0, 28: 1, 16: 2, 26: 3, 29: 4, 22: 5, 7: 6}
GRADE = {0: 0, 5: 1, 10: 2, 15: 3}
MODES = {  # variant, group, option, grade
    'standard': (237, 0, 0, 0),
    'mono': (238, 7, 1, 15),
    'ink8': (237, 26, 0, 10),
    'level5': (237, 29, 0, 15),
}

# Line kinds: bit 7 a 16-bit width, bits 3-2 the pattern, bits 1-0 data.
SPARSE, DENSE, RUNS, RAW = 0x00, 0x04, 0x08, 0x0C


def settings(mode='standard', band8=False, alternate=False, page_mode=0):
    _, group, option, grade = MODES[mode]
    flags = (1 if band8 else 0) | (2 if alternate else 0)
    return bytes([GROUP[group], option, GRADE[grade], flags, page_mode])


def variant_byte(mode):
    return MODES[mode][0] - 236  # 236 + byte % 4; below 0x80: a careful host


def line(width=0, pattern=DENSE, fill=1, left=0, right=0, raw=b''):
    """One plane's line; width 0 is a plane without data."""
    if width == 0:
        return bytes([0, 0, 0, 0])
    out = bytes([0x80 | pattern | 1]) + struct.pack('<H', width) + bytes([left, right, fill])
    if pattern == RAW:
        assert len(raw) == width // 2 + 1
        out += raw
    return out


def planes(lines):
    return b''.join(lines) + line() * (8 - len(lines))


def gap(lines):
    """The jump byte of a careful host: a gap of 1 to 20 lines, or more."""
    if lines <= 20:
        return bytes([lines - 1])
    return bytes([240]) + struct.pack('<I', lines - 1)


class EntryPoints:
    """Steps of fuzz_entry_points: one operation byte each, then its bytes."""

    def __init__(self):
        self.data = b''

    def open(self):
        self.data += bytes([0])

    def set_up(self, **kw):
        mode = kw.get('mode', 'standard')
        self.data += bytes([1]) + settings(**kw) + bytes([variant_byte(mode)])

    def page(self, page_mode=0):
        self.data += bytes([2]) + settings(page_mode=page_mode)

    def produce(self, jump, plane_lines):
        self.data += bytes([3]) + gap(jump) + planes(plane_lines)
        self.complete()

    def complete(self):
        self.data += bytes([6])

    def flush(self):
        self.data += bytes([7])
        self.complete()

    def close(self):
        self.data += bytes([9])

    def fail(self, nth, from_on=False):
        assert 1 <= nth <= 127
        self.data += bytes([10, (nth << 1) | (1 if from_on else 0)])

    def disarm(self):
        self.data += bytes([10, 0])


def failure_plan(entries):
    """fuzz_failure_repeat's plan: (call number, allocation, from on)."""
    out = bytes([len(entries)])
    for call, allocation, from_on in entries:
        out += bytes([call, (allocation - 1) | (0x80 if from_on else 0)])
    return out


def repeat_job(mode, pages, band8=False, alternate=False, page_mode=0):
    """fuzz_failure_repeat's job: settings, variant, pages of (gap, lines)."""
    out = settings(mode, band8, alternate, page_mode) + bytes([MODES[mode][0] - 237])
    out += bytes([len(pages) - 1])
    for lines in pages:
        out += settings(page_mode=page_mode) + bytes([len(lines)])
        for jump, plane_lines in lines:
            out += gap(jump) + b''.join(plane_lines)
    return out


def write(target, name, data):
    path = os.path.join(HERE, target, 'corpus', name)
    with open(path, 'wb') as seed:
        seed.write(data)
    print(f'{path}: {len(data)} bytes')


def dense_six_level(width, fill):
    return line(width, DENSE, fill)


def one_page(mode, produce, band8=False, page_mode=0):
    """A job of one page: `produce(job)` gives its lines."""
    job = EntryPoints()
    job.open()
    job.set_up(mode=mode, band8=band8)
    job.page(page_mode)
    produce(job)
    job.flush()
    job.close()
    return job.data


def eight_plane_band(job, width, fill_base=3, lines=16):
    for slot in range(lines):
        job.produce(1, [dense_six_level(width, fill_base + plane + slot) for plane in range(8)])


def main():
    # Eight six-level planes of 16 dense lines of 12,184 pixels, each 4094
    # bytes compressed: the band is written in one call into 17 chunks, one
    # more than the chunk list first holds, so the list grows.
    write('entry_points', 'eight_planes_band_in_17_chunks',
          one_page('ink8', lambda job: eight_plane_band(job, 12184)))

    # The same band with an allocation failing in the call that writes it:
    # the 31st (the grown chunk list), the 1st (a chunk's record), the 2nd
    # (a chunk's data); then at the page end, alone and with every one
    # after it. One job each.
    job = EntryPoints()
    for failing in (31, 1, 2):
        job.open()
        job.set_up(mode='ink8')
        job.page()
        eight_plane_band(job, 12184, lines=15)
        job.fail(failing)
        eight_plane_band(job, 12184, fill_base=40, lines=1)
        job.fail(1, from_on=failing == 2)
        job.flush()
        job.disarm()
        job.flush()
        job.close()
    write('entry_points', 'eight_planes_out_of_memory_in_band_and_page_end', job.data)

    # One-bit lines of 32,488 pixels without two equal neighbouring bytes,
    # 4094 bytes compressed each: the sixteenth would take the plane's band
    # data past 65535 bytes and is refused.
    def sixteen_lines(job):
        for _ in range(16):
            job.produce(1, [line(32488, DENSE, 5)])

    write('entry_points', 'mono_sixteenth_line_past_band_data_limit', one_page('mono', sixteen_lines))

    # Four-bit lines of 32767 pixels (the nine-level K of the standard mode)
    # too long for their slot, the bounded encoder running out of room in a
    # literal (runs of 1), in pairs (runs of 2) and in repeats (runs of 3
    # and 4).
    def too_long(job):
        for fill in (7, 1, 2, 3):
            job.produce(1, [line(), line(), line(), line(32767, RUNS, fill)])
        job.produce(1, [line(), line(), line(), line(9000, RUNS, 1)])

    write('entry_points', 'standard_lines_too_long_for_their_slot', one_page('standard', too_long))

    # Ink at line 0, then 2,000,000 blank lines (more than 32767 bands: two
    # skip commands), ink, and a page end far below.
    def far_apart(job):
        job.produce(1, [line(64, SPARSE, 0x81)])
        job.produce(2000000, [line(64, SPARSE, 0x42)])
        job.produce(600000, [line(800, DENSE, 3, left=9, right=13)])

    write('entry_points', 'mono_skips_beyond_32767_bands', one_page('mono', far_apart, band8=True, page_mode=2))

    # fuzz_failure_repeat: eight six-level planes, bands of 8 lines, the
    # first inked line 7, lines of about 4096 bytes stored, the first chunk
    # allocation of the first line's call failing.
    wide = [[dense_six_level(12150, 11 + plane) for plane in range(8)]]
    write('failure_repeat', 'eight_planes_band8_first_call_fails',
          failure_plan([(2, 1, False)]) +
          repeat_job('ink8', [[(8, wide[0])] + [(1, wide[0])] * 9], band8=True))

    # Mono lines completing bands while allocations fail in the calls that
    # write them, and in the page ends.
    mono = [line(2000, DENSE, 3)]
    write('failure_repeat', 'mono_bands_complete_out_of_memory',
          failure_plan([(17, 1, False), (18, 2, False), (35, 1, True), (40, 1, False), (70, 1, False)]) +
          repeat_job('mono', [[(1, mono)] * 20, [(3, mono), (40, mono)]]))

    # Five-level planes in the alternate order: the form feeds and the last
    # flush running out of memory.
    five = [line(3000, RUNS, plane + 1) for plane in range(6)]
    write('failure_repeat', 'five_level_alternate_form_feed_out_of_memory',
          failure_plan([(12, 1, False), (13, 1, True), (30, 2, False)]) +
          repeat_job('level5', [[(1, five)] * 5, [(9, five)] * 3], alternate=True))


if __name__ == '__main__':
    main()
