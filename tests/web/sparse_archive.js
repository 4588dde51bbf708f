// A game folder whose res.mip reaches past 4 GiB while holding only a few kilobytes: a first
// piece whose two long chunks are holes of the file, then a small picture past 2^32.
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const kCrcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
});

function crc32(bytes) {
    let c = 0xffffffff;
    for (const byte of bytes) c = kCrcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
}

// A PNG chunk: length, type, data, CRC of type and data.
function chunk(type, data) {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, 'latin1');
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, crc]);
}

function ihdr(width, height) {
    const data = Buffer.alloc(13);
    data.writeUInt32BE(width, 0);
    data.writeUInt32BE(height, 4);
    data[8] = 8; // bit depth
    data[9] = 2; // RGB
    return chunk('IHDR', data);
}

// A width x height picture of colour bands, without the PNG signature, as a piece stores it.
function small_picture(width, height) {
    const rows = [];
    for (let y = 0; y < height; y++) {
        const row = Buffer.alloc(1 + 3 * width);
        for (let x = 0; x < width; x++)
            row.set([(x * 40) & 0xff, (y * 60) & 0xff, 0x80], 1 + 3 * x);
        rows.push(row);
    }
    const idat = chunk('IDAT', zlib.deflateSync(Buffer.concat(rows)));
    return Buffer.concat([ihdr(width, height), idat, chunk('IEND', Buffer.alloc(0))]);
}

// Writes folder/res.mip; returns the offset of the second picture.
function make_sparse_archive(folder) {
    const kLongChunk = 0x7ffffff0;
    const fd = fs.openSync(path.join(folder, 'res.mip'), 'w');
    let at = 0;
    const put = bytes => {
        fs.writeSync(fd, bytes, 0, bytes.length, at);
        at += bytes.length;
    };
    put(ihdr(8, 8));
    // Two ancillary chunks of a hole each: only their headers are written, their data and
    // CRCs stay zeros that the file system does not store.
    for (let k = 0; k < 2; k++) {
        const head = Buffer.alloc(8);
        head.writeUInt32BE(kLongChunk, 0);
        head.write('zzZz', 4, 'latin1');
        put(head);
        at += kLongChunk + 4;
    }
    put(chunk('IEND', Buffer.alloc(0)));
    const second = at;
    put(small_picture(24, 16));
    fs.closeSync(fd);
    return second;
}

module.exports = { make_sparse_archive };
