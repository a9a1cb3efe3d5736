#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into corpus/NAME: small valid inputs of every kind
each reader takes, and the malformed cases the hand-written tests use. Files other tools made
(ffmpeg's AVIs, a registry written by `zorconv register`) sit beside these and are kept as they
are; run this again after changing a seed here."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def le16(v):
    return struct.pack('<H', v & 0xFFFF)


def le32(v):
    return struct.pack('<I', v & 0xFFFFFFFF)


def write(target, name, data):
    d = os.path.join(HERE, 'corpus', target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), 'wb') as f:
        f.write(data)


# ---- AVI ----

def chunk(cid, data, pad=True):
    b = cid + le32(len(data)) + data
    return b + b'\0' if pad and len(data) % 2 else b


def lst(ltype, data):
    return chunk(b'LIST', ltype + data)


def bih(w, h, bits, compression, masks=b''):
    return le32(40) + le32(w) + le32(h) + le16(1) + le16(bits) + le32(compression) + b'\0' * 20 + masks


def strl(stype, strf):
    strh = stype + b'\0' * 16 + le32(1) + le32(30) + le32(0) + le32(0) + b'\0' * 20
    return lst(b'strl', chunk(b'strh', strh) + chunk(b'strf', strf))


def hdrl(streams):
    return lst(b'hdrl', chunk(b'avih', le32(40000) + b'\0' * 52) + streams)


def riff(body, size=None):
    return b'RIFF' + le32(len(body) + 4 if size is None else size) + b'AVI ' + body


def frame(n, seed):
    return bytes((seed + i) & 0xFF for i in range(n))


YUY2 = struct.unpack('<I', b'YUY2')[0]
UYVY = struct.unpack('<I', b'UYVY')[0]
NV12 = struct.unpack('<I', b'NV12')[0]
I420 = struct.unpack('<I', b'I420')[0]
YV12 = struct.unpack('<I', b'YV12')[0]
MASKS565 = le32(0xF800) + le32(0x07E0) + le32(0x1F)


def avi_seeds():
    layouts = [
        ('rgb24-bu', bih(3, 2, 24, 0), 24),
        ('rgb24-td', bih(3, -2, 24, 0), 24),
        ('rgb32', bih(2, 2, 32, 0), 16),
        ('rgb555', bih(2, 2, 16, 0), 8),
        ('yuy2', bih(4, 2, 16, YUY2), 16),
        ('rgb565', bih(2, 2, 16, 3, MASKS565), 8),
        # 4:2:0 frames: Y, then ceil(h/2) rows of ceil(w/2) chroma pairs; 5x3 makes an odd chunk.
        ('uyvy', bih(4, 2, 16, UYVY), 16),
        ('nv12', bih(5, 3, 12, NV12), 27),
        ('i420', bih(5, 3, 12, I420), 27),
        ('yv12', bih(4, 2, 12, YV12), 12),
    ]
    for name, strf, size in layouts:
        movi = lst(b'movi', chunk(b'00db', frame(size, 1)) + chunk(b'00dc', frame(size, 2)))
        write('avi', name + '.avi', riff(hdrl(strl(b'vids', strf)) + movi + chunk(b'idx1', b'\0' * 32)))

    # Stream 1 is the video: packed rows, foreign and odd chunks, a 'rec ' group, an empty frame.
    padded = frame(24, 1)
    packed = padded[0:9] + padded[12:21]
    movi = lst(b'movi', chunk(b'00wb', b'\7' * 5) + chunk(b'01db', packed) + chunk(b'JUNK', b'\0' * 3) +
               lst(b'rec ', chunk(b'01dc', padded) + chunk(b'00wb', b'\1')) + chunk(b'01dc', b'') +
               chunk(b'ix01', b'\0' * 8))
    h = hdrl(strl(b'auds', b'\0' * 16) + strl(b'vids', bih(3, 2, 24, 0)))
    write('avi', 'mixed.avi', riff(h + chunk(b'JUNK', b'\0' * 7) + movi + chunk(b'idx1', b'\0' * 16)))

    # Empty frame chunks before the first frame (skipped) and between frames (the previous again).
    movi = lst(b'movi', chunk(b'00dc', b'') + chunk(b'00dc', b'') + chunk(b'00db', frame(24, 1)) +
               chunk(b'00dc', b'') + chunk(b'00db', frame(24, 2)))
    write('avi', 'leading-empty.avi', riff(hdrl(strl(b'vids', bih(3, 2, 24, 0))) + movi))

    # Sizes left open by a writer on a pipe.
    good = hdrl(strl(b'vids', bih(3, 2, 24, 0)))
    openmovi = b'LIST' + le32(0xFFFFFFFF) + b'movi' + chunk(b'00db', frame(24, 1)) + chunk(b'00db', frame(24, 2))
    write('avi', 'open-sizes.avi', riff(good + openmovi, 0xFFFFFFFF))
    write('avi', 'open-sizes-idx1.avi', riff(good + openmovi, 0xFFFFFFFF) + chunk(b'idx1', b'\0' * 32))

    # What the malformed-input tests feed the reader.
    f24 = frame(24, 0)
    truncated = riff(good + lst(b'movi', chunk(b'00db', f24)))[:-5]
    lying = bytearray(good)
    lying[16] = 0xFF
    beyond = riff(good + b'LIST' + le32(4 + 8 + 12) + b'movi' + chunk(b'00db', f24) + chunk(b'idx1', b'\0' * 16))
    huge_hdrl = riff(b'LIST' + le32(0x7FFFFFF0) + b'hdrl' + bytes(good[12:]))
    bad = {
        'movi-first': riff(lst(b'movi', b'') + good),
        'no-video': riff(hdrl(strl(b'auds', b'\0' * 16)) + lst(b'movi', b'')),
        'compressed': riff(hdrl(strl(b'vids', bih(3, 2, 24, struct.unpack('<I', b'MJPG')[0]))) + lst(b'movi', b'')),
        'odd-yuy2': riff(hdrl(strl(b'vids', bih(3, 2, 16, YUY2))) + lst(b'movi', b'')),
        'odd-uyvy': riff(hdrl(strl(b'vids', bih(5, 2, 16, UYVY))) + lst(b'movi', b'')),
        'wrong-420-frame-size': riff(hdrl(strl(b'vids', bih(5, 3, 12, NV12))) + lst(b'movi', chunk(b'00db', frame(28, 0)))),
        'short-strf': riff(hdrl(strl(b'vids', b'\0' * 20)) + lst(b'movi', b'')),
        'header-overrun': riff(bytes(lying) + lst(b'movi', b'')),
        'wrong-frame-size': riff(good + lst(b'movi', chunk(b'00db', frame(23, 0)))),
        'truncated': truncated,
        'frame-beyond-movi': beyond,
        'huge-hdrl': huge_hdrl,
    }
    for name, data in bad.items():
        write('avi', 'bad-' + name + '.avi', data)
    odml_seeds(good, f24)


def odml(lists, damage=None):
    """An OpenDML file as the reader's tests build it: the first RIFF list with the headers and an
    'idx1', then 'AVIX' lists; each list's standard index at the head of its 'movi' list, counting
    from the start of its RIFF list; list 1 names its frames '00dc', 'JUNK' sits before each frame
    of an 'AVIX' list, and the last list ends with an empty chunk. `damage` may change the bytes,
    given the offsets of the super index data, of each standard index and of each RIFF list."""
    total = sum(lists)
    indx = le16(4) + b'\0\0' + le32(len(lists)) + b'00db' + b'\0' * (12 + 16 * len(lists))
    dmlh = le32(total + 1) + b'\0' * 244
    h = hdrl(lst(b'strl', strl(b'vids', bih(3, 2, 24, 0))[12:] + chunk(b'indx', indx)) +
             lst(b'odml', chunk(b'dmlh', dmlh)))
    f = bytearray(b'RIFF' + le32(0) + b'AVI ' + h)
    sup = f.find(b'indx') + 8
    seed, indexes, riffs = 1, [], []
    for r, count in enumerate(lists):
        start = 0 if r == 0 else len(f)
        if r:
            f += b'RIFF' + le32(0) + b'AVIX'
        riffs.append(start)
        movi = len(f)
        f += b'LIST' + le32(0) + b'movi'
        n = count + (1 if r == len(lists) - 1 else 0)
        cid = b'00dc' if r == 1 else b'00db'
        ix = len(f)
        indexes.append(ix)
        body = le16(2) + b'\0\1' + le32(n) + cid + le32(start) + le32(0) + le32(0)
        chunks, pos = b'', ix + 8 + 24 + 8 * n
        for j in range(n):
            if r:
                chunks += chunk(b'JUNK', b'\0' * 3)
                pos += 12
            data = b'' if j == count else frame(24, seed)
            seed += 1
            body += le32(pos + 8 - start) + le32(len(data) | (0x80000000 if r == 0 and j == 1 else 0))
            chunks += chunk(cid, data)
            pos += 8 + len(data)
        f += chunk(b'ix00', body) + chunks
        f[movi + 4:movi + 8] = le32(len(f) - movi - 8)
        if r == 0:
            first = ix + 8 + len(body)
            f += chunk(b'idx1', b''.join(b'00db' + le32(0x10) + le32(first + 32 * j - movi - 8) + le32(24)
                                         for j in range(n)))
        f[start + 4:start + 8] = le32(len(f) - start - 8)
        e = sup + 24 + 16 * r
        f[e:e + 16] = le32(ix) + le32(0) + le32(8 + len(body)) + le32(n)
    if damage:
        damage(f, sup, indexes, riffs)
    return bytes(f)


def odml_seeds(good, f24):
    def put(f, at, v):
        f[at:at + 4] = le32(v)

    write('avi', 'odml.avi', odml([3, 2, 2]))
    write('avi', 'odml-empty-avix.avi', riff(good + lst(b'movi', chunk(b'00db', f24))) + b'RIFF' + le32(4) + b'AVIX')
    # What the tests of damaged OpenDML files feed the reader.
    bad = {
        'super-outside': lambda f, s, ix, r: put(f, s + 24 + 16, len(f) + 64),
        'super-other-stream': lambda f, s, ix, r: f.__setitem__(slice(s + 8, s + 12), b'01db'),
        'super-at-ix01': lambda f, s, ix, r: f.__setitem__(slice(ix[1], ix[1] + 4), b'ix01'),
        'std-other-stream': lambda f, s, ix, r: f.__setitem__(slice(ix[1] + 16, ix[1] + 20), b'01wb'),
        'super-overrun': lambda f, s, ix, r: put(f, s + 4, 1000),
        'std-overrun': lambda f, s, ix, r: put(f, ix[1] + 12, 1 << 20),
        'field-index': lambda f, s, ix, r: f.__setitem__(ix[1] + 10, 1),
        'frame-outside': lambda f, s, ix, r: put(f, ix[1] + 32, 0x7FFFFFF0),
        'frame-off-chunk': lambda f, s, ix, r: put(f, ix[1] + 32, struct.unpack('<I', f[ix[1] + 32:ix[1] + 36])[0] + 4),
        'frame-left-out': lambda f, s, ix, r: put(f, ix[2] + 12, 1),
        'avix-past-end': lambda f, s, ix, r: f.__delitem__(slice(len(f) - 6, len(f))),
        'movi-past-avix': lambda f, s, ix, r: put(f, r[1] + 16, struct.unpack('<I', f[r[1] + 16:r[1] + 20])[0] + 64),
    }
    for name, damage in bad.items():
        write('avi', 'bad-odml-' + name + '.avi', odml([2, 2, 1], damage))


# ---- BMP ----

def bmp(w, h, bits, compression, masks, pixels, off=0, info=40):
    off = off or 14 + info + len(masks)
    b = b'BM' + le32(off + len(pixels)) + le32(0) + le32(off)
    b += le32(info) + le32(w) + le32(h) + le16(1) + le16(bits) + le32(compression) + b'\0' * 20
    b = b.ljust(14 + info, b'\0') + masks
    return b.ljust(off, b'\0') + pixels


def bmp_seeds():
    write('bmp', 'rgb24-bu.bmp', bmp(3, 2, 24, 0, b'', frame(24, 3)))
    write('bmp', 'rgb24-td.bmp', bmp(3, -2, 24, 0, b'', frame(24, 3)))
    write('bmp', 'rgb32.bmp', bmp(2, 2, 32, 0, b'', frame(16, 4)))
    write('bmp', 'rgb555.bmp', bmp(2, 2, 16, 0, b'', frame(8, 5)))
    write('bmp', 'rgb565.bmp', bmp(2, 2, 16, 3, MASKS565, frame(8, 6)))
    write('bmp', 'rgb555-bitfields.bmp', bmp(2, 2, 16, 3, le32(0x7C00) + le32(0x03E0) + le32(0x1F), frame(8, 6)))
    # Version 4 and 5 headers carry the masks inside, the alpha mask marks ARGB32.
    v4 = bytearray(bmp(2, 2, 32, 3, b'', frame(16, 7), info=108))
    v4[54:70] = le32(0xFF0000) + le32(0xFF00) + le32(0xFF) + le32(0xFF000000)
    write('bmp', 'argb32-v4.bmp', bytes(v4))
    v5 = bytearray(bmp(2, -2, 16, 3, b'', frame(8, 8), info=124))
    v5[54:66] = MASKS565
    write('bmp', 'rgb565-v5.bmp', bytes(v5))
    write('bmp', 'gap-before-pixels.bmp', bmp(3, 2, 24, 0, b'', frame(24, 3), off=80))
    px = b'\0' * 16
    bad = {
        'no-signature': b'x' * 60,
        'short-info': b'BM' + b'\0' * 12 + b'\x28\0\0\0\1',
        'core-header': bmp(2, 2, 24, 0, b'', px, info=12),
        'truncated': bmp(2, 2, 24, 0, b'', px)[:-1],
        'offset-in-header': bmp(2, 2, 24, 0, b'', px, off=20),
        'most-negative-height': bmp(2, -2**31, 24, 0, b'', px),
        'huge': bmp(1 << 20, 1 << 20, 24, 0, b'', px),
        'palette': bmp(2, 2, 8, 0, b'', px),
        'run-length': bmp(2, 2, 8, 1, b'', px),
        'odd-bitfields': bmp(2, 2, 16, 3, le32(1) + le32(2) + le32(4), px),
        'masks-missing': bmp(2, 2, 16, 3, b'', b'')[:54],
    }
    for name, data in bad.items():
        write('bmp', 'bad-' + name + '.bmp', data)


# ---- raw ----

def raw_seeds():
    # layout, width, height, row order; then the frames. 4:2:0 frames are w x h bytes of Y and two
    # bytes per 2x2 block (a block at an odd edge is smaller, but still two bytes).
    for fmt, name, w, h, n in [(0, 'yuy2', 4, 2, 16), (1, 'rgb24', 3, 2, 18), (2, 'rgb32', 3, 2, 24),
                               (3, 'argb32', 3, 2, 24), (4, 'rgb555', 3, 2, 12), (5, 'rgb565', 3, 2, 12),
                               (6, 'uyvy', 4, 2, 16), (7, 'nv12', 5, 3, 27), (8, 'i420', 5, 3, 27),
                               (9, 'yv12', 3, 2, 10)]:
        head = bytes([fmt]) + le16(w) + le16(h) + b'\0'
        write('raw', name + '-2-frames', head + frame(2 * n, fmt))
        write('raw', name + '-partial', head + frame(n + n // 2, fmt))
    write('raw', 'odd-yuy2-width', bytes([0]) + le16(3) + le16(2) + b'\1' + frame(12, 0))
    write('raw', 'empty', bytes([1]) + le16(5) + le16(1) + b'\0')


# ---- registry and filter records ----

REG_HEADER = 'ZORCONV REGISTRY 1\n'
FILTER = '{C246C9F2-0B6B-48AC-80FB-A921E3C43A60}'
CATEGORY = '{083863F1-70DE-11D0-BD40-00A0C911CE86}'
VIDEO = '{73646976-0000-0010-8000-00AA00389B71}'
YUY2_GUID = '{32595559-0000-0010-8000-00AA00389B71}'
RGB32_GUID = '{E436EB7E-524F-11CE-9F53-0020AF0BA770}'
RGB24_GUID = '{E436EB7D-524F-11CE-9F53-0020AF0BA770}'
NULL = '{00000000-0000-0000-0000-000000000000}'


def entry(clsid, name, merit, pins, category=CATEGORY):
    base = 'HKEY_CLASSES_ROOT\\CLSID\\%s\\Instance\\%s' % (category, clsid)
    text = '[%s]\n"FriendlyName"=sz:"%s"\n"CLSID"=sz:"%s"\n"Merit"=dword:%08x\n' % (base, name, clsid, merit)
    for i, pin in enumerate(pins):
        text += '[%s\\Pins\\%04d]\n' % (base, i)
        for k, v in pin.items():
            text += '"%s"=%s\n' % (k, v)
    return text


def pin(name, output, types, **more):
    p = {'Name': 'sz:"%s"' % name, 'Output': 'dword:%08x' % output, 'Rendered': 'dword:00000000',
         'Zero': 'dword:00000000', 'Many': 'dword:00000000',
         'MediaTypes': 'sz:"%s"' % '; '.join('%s/%s' % t for t in types)}
    p.update(more)
    return p


def registry_seeds():
    server = ('[HKEY_CLASSES_ROOT\\CLSID\\%s]\n@=sz:"Zorvel Conversion Filter"\n'
              '[HKEY_CLASSES_ROOT\\CLSID\\%s\\InprocServer32]\n@=sz:"/opt/zorconv/ZorConvFilter.ax"\n'
              '"ThreadingModel"=sz:"Both"\n' % (FILTER, FILTER))
    ours = entry(FILTER, 'Zorvel Conversion Filter', 0x00600001, [
        pin('ZorVideoInput', 0, [(VIDEO, YUY2_GUID), (VIDEO, RGB24_GUID)]),
        pin('ZorVideoOutput', 1, [(VIDEO, RGB32_GUID), (VIDEO, YUY2_GUID)]),
    ])
    kinds = ('[HKEY_CURRENT_USER\\Software\\Zor%5Cvel\\%25]\n'
             '@=sz:"default"\n"Quoted \\"name\\""=sz:"tab\\x09 back\\\\slash"\n'
             '"Expand"=expand_sz:"%HOME%\\\\x"\n"Multi"=multi_sz:"a\\x00b\\x00"\n'
             '"Word"=dword:deadbeef\n"Blob"=hex:00,01,fe,ff\n"Empty"=hex:\n"Typed"=hex(11):01,02,03,04,05,06,07,08\n'
             '"Unterminated"=hex(1):41,42\n; a comment line\n'
             '[HKEY_LOCAL_MACHINE\\SOFTWARE]\n[HKEY_USERS\\.DEFAULT]\n"X"=dword:00000001\n')
    write('registry', 'module.reg', (REG_HEADER + server + ours).encode())
    write('registry', 'value-kinds.reg', (REG_HEADER + kinds).encode())
    write('registry', 'crlf.reg', (REG_HEADER + kinds).replace('\n', '\r\n').encode())
    write('registry', 'empty.reg', b'')
    for name, text in [('bad-no-header', '[HKEY_CLASSES_ROOT\\CLSID]\n'),
                       ('bad-root', REG_HEADER + '[HKEY_NOWHERE\\x]\n'),
                       ('bad-escape', REG_HEADER + '[HKEY_CLASSES_ROOT\\a%4]\n'),
                       ('bad-dword', REG_HEADER + '[HKEY_CLASSES_ROOT\\a]\n"v"=dword:123\n'),
                       ('bad-hex', REG_HEADER + '[HKEY_CLASSES_ROOT\\a]\n"v"=hex:0,1\n'),
                       ('bad-value-first', REG_HEADER + '"v"=dword:00000001\n')]:
        write('registry', name + '.reg', text.encode())

    other = '{5A0C37E2-8D4B-4C21-9E6F-0B1D2C3A4E52}'
    renderer = '{70E102B0-5556-11CE-97C0-00AA0055595A}'
    records = REG_HEADER + server + ours
    records += entry(other, 'Any video converter', 0x00800000, [
        pin('in', 0, [(VIDEO, NULL)], Instances='dword:00000002', Category='sz:"%s"' % CATEGORY),
        pin('out', 1, [(NULL, NULL)], Mediums='sz:"%s 00000001 0000ABCD"' % NULL,
            ConnectsToFilter='sz:"%s"' % FILTER, ConnectsToPin='sz:"In"'),
    ])
    records += entry(renderer, 'Video renderer', 0x00800001, [
        pin('Input', 0, [(VIDEO, RGB32_GUID)], Rendered='dword:00000001'),
    ], category='{860BB310-5D01-11D0-BD3B-00A0C911CE86}')
    write('filter_data', 'three-filters.reg', records.encode())
    write('filter_data', 'module.reg', (REG_HEADER + server + ours).encode())
    damaged = REG_HEADER + ours.replace('dword:00600001', 'sz:"high"') + entry(other, 'Fine', 1, [])
    write('filter_data', 'damaged-merit.reg', damaged.encode())
    write('filter_data', 'bad-types.reg', (REG_HEADER + entry(other, 'x', 5, [
        pin('in', 0, [(VIDEO, YUY2_GUID[:-2])])])).encode())
    write('filter_data', 'no-pins-key.reg', (REG_HEADER + entry(other, 'Bare', 0x200000, [])).encode())


# ---- negotiation ----

SUBTYPES = {'yuy2': 0, 'rgb24': 1, 'rgb32': 2, 'argb32': 3, 'rgb555': 4, 'rgb565': 5}
BITS = {'yuy2': 16, 'rgb24': 24, 'rgb32': 32, 'argb32': 32, 'rgb555': 16, 'rgb565': 16}


def media_type(sub, w, h, cb_format=88, major=0, fmt=0):
    """Video (major 0), the subtype, FORMAT_VideoInfo (fmt 0), a VIDEOINFOHEADER for w x h."""
    sel = major | SUBTYPES[sub] << 2 | fmt << 5
    compression = YUY2 if sub == 'yuy2' else 0
    row = (w * BITS[sub] + 31) // 32 * 4
    image = row * abs(h)
    vih = b'\0' * 16 * 2 + le32(0) + le32(0) + struct.pack('<q', 333333)
    vih += le32(40) + le32(w) + le32(h) + le16(1) + le16(BITS[sub]) + le32(compression) + le32(image) + b'\0' * 16
    return bytes([sel, 2]) + le32(image) + le16(cb_format) + vih[:cb_format].ljust(cb_format, b'\0')


PAUSE, RUN, STOP = b'\3\1', b'\3\2', b'\3\0'
WHOLE = b'\0\0\0'          # a sample of one whole frame, length = size
SHORT = b'\x08\1\0'        # one byte short, with times
LONG_LENGTH = b'\x10\0\xf0'  # length past the buffer


def negotiation_seeds():
    pairs = [('yuy2', 'rgb32', 8, 4), ('yuy2', 'rgb24', 6, -2), ('rgb24', 'yuy2', 4, 2), ('rgb24', 'rgb24', 3, 2),
             ('rgb32', 'argb32', 2, -3), ('argb32', 'rgb565', 2, 2), ('rgb555', 'rgb32', 5, 1),
             ('rgb565', 'rgb32', 2, 2)]
    for a, b, w, h in pairs:
        steps = PAUSE + WHOLE + SHORT + RUN + WHOLE + LONG_LENGTH + STOP + PAUSE + WHOLE
        # The sink proposes the output type and the output connects with it.
        write('negotiation', '%s-to-%s' % (a, b), media_type(a, w, h) + media_type(b, w, -h) + b'\x09' + steps)
    # The sink takes any video: the filter's first proposal wins.
    write('negotiation', 'any-video', media_type('yuy2', 8, 2) + media_type('rgb32', 8, 2) + b'\x02' +
          PAUSE + WHOLE + WHOLE)
    # Padded buffers granted downstream, then buffers smaller than promised.
    write('negotiation', 'padded-grant', media_type('rgb24', 3, 2) + media_type('rgb32', 3, 2) + b'\x19' +
          le16(64) + PAUSE + WHOLE)
    write('negotiation', 'short-samples', media_type('rgb24', 3, 2) + media_type('rgb32', 3, 2) + b'\x29' +
          le16(8) + PAUSE + WHOLE)
    # A sample carrying a type of its own, then flushing and end of stream.
    inband = b'\2\0\0' + media_type('yuy2', 4, 4)
    write('negotiation', 'in-band-type', media_type('yuy2', 4, 2) + media_type('rgb32', 4, 2) + b'\x09' +
          PAUSE + WHOLE + inband + WHOLE + b'\4' + WHOLE + b'\5' + WHOLE)
    write('negotiation', 'no-own-allocator', media_type('rgb32', 4, 2) + media_type('rgb24', 4, 2) + b'\x0d' +
          PAUSE + WHOLE)
    # Types the input refuses.
    write('negotiation', 'short-block', media_type('yuy2', 8, 2, cb_format=87) + media_type('rgb32', 8, 2) + b'\x09')
    write('negotiation', 'audio', media_type('yuy2', 8, 2, major=1) + media_type('rgb32', 8, 2) + b'\x09')
    write('negotiation', 'videoinfo2', media_type('yuy2', 8, 2, fmt=1) + media_type('rgb32', 8, 2) + b'\x09')
    write('negotiation', 'zero-height', media_type('rgb24', 8, 0) + media_type('rgb32', 8, 0) + b'\x09')
    write('negotiation', 'unconverted-pair', media_type('rgb555', 4, 2) + media_type('rgb555', 4, 2) + b'\x09' +
          PAUSE + WHOLE)


if __name__ == '__main__':
    avi_seeds()
    bmp_seeds()
    raw_seeds()
    registry_seeds()
    negotiation_seeds()
    sys.exit(0)
