; The handle functions on files: create, write, seek, read, close, open modes,
; truncation by a zero-byte write, duplicate handles, device information, and the
; create-new and create-unique calls. Leaves DATA.BIN and NEW.TXT for the comparison.
%include "report.inc"

main:   ; Create DATA.BIN and write 300 bytes: 0, 1, ... 255, 0, 1, ...
        mov     di, buffer
        xor     ax, ax
        mov     cx, 300
.fill:  stosb
        inc     al
        loop    .fill
        mov     dx, data_name
        xor     cx, cx
        dos     3Ch
        status  "create DATA.BIN"
        mov     [handle], ax
        cmp     ax, 5
        check   e, "the first free handle is 5"
        mov     bx, [handle]
        mov     dx, buffer
        mov     cx, 300
        dos     40h
        status  "write 300"
        value   "written", ax
        ; Where the file pointer stands, and the size from the end.
        mov     bx, [handle]
        mov     ax, 4201h
        xor     cx, cx
        xor     dx, dx
        int     21h
        status  "seek current"
        value   "position", ax
        mov     bx, [handle]
        mov     ax, 4202h
        xor     cx, cx
        mov     dx, -10
        dec     cx              ; CX:DX = -10
        int     21h
        status  "seek end-10"
        value   "position", ax
        value   "position high", dx
        ; Read what stands there: 10 bytes, then the end.
        mov     bx, [handle]
        mov     dx, readbuf
        mov     cx, 100
        dos     3Fh
        status  "read at end-10"
        value   "got", ax
        mov     al, [readbuf]
        xor     ah, ah
        value   "first byte", ax
        mov     bx, [handle]
        mov     dx, readbuf
        mov     cx, 100
        dos     3Fh
        status  "read at end"
        value   "got", ax
        ; Seek past the end and write one byte: the file grows to 401 bytes.
        mov     bx, [handle]
        mov     ax, 4200h
        xor     cx, cx
        mov     dx, 400
        int     21h
        status  "seek 400"
        mov     bx, [handle]
        mov     dx, star
        mov     cx, 1
        dos     40h
        status  "write after the end"
        mov     bx, [handle]
        mov     ax, 4202h
        xor     cx, cx
        xor     dx, dx
        int     21h
        value   "size", ax
        ; A zero-byte write at 350 cuts the file there.
        mov     bx, [handle]
        mov     ax, 4200h
        xor     cx, cx
        mov     dx, 350
        int     21h
        mov     bx, [handle]
        xor     cx, cx
        dos     40h
        status  "truncate at 350"
        mov     bx, [handle]
        mov     ax, 4202h
        xor     cx, cx
        xor     dx, dx
        int     21h
        value   "size", ax
        ; Overwrite the first bytes, then read the start back.
        mov     bx, [handle]
        mov     ax, 4200h
        xor     cx, cx
        xor     dx, dx
        int     21h
        mov     bx, [handle]
        mov     dx, hello
        mov     cx, 5
        dos     40h
        mov     bx, [handle]
        mov     ax, 4200h
        xor     cx, cx
        mov     dx, 3
        int     21h
        mov     bx, [handle]
        mov     dx, readbuf
        mov     cx, 4
        dos     3Fh
        mov     si, readbuf
        mov     byte [si + 4], 0
        say     "bytes 3-6 start with: "
        mov     byte [si + 2], 0
        call    putzln
        ; Device information: a disk file (bit 7 clear, drive C = 2 in bits 0-5).
        mov     bx, [handle]
        mov     ax, 4400h
        int     21h
        status  "ioctl file"
        mov     ax, dx
        and     ax, 00BFh
        value   "file info", ax
        ; Duplicate: both handles share one file pointer.
        mov     bx, [handle]
        dos     45h
        status  "dup"
        mov     [dup_handle], ax
        mov     bx, ax
        mov     ax, 4200h
        xor     cx, cx
        mov     dx, 100
        int     21h
        mov     bx, [handle]
        mov     ax, 4201h
        xor     cx, cx
        xor     dx, dx
        int     21h
        value   "shared position", ax
        mov     bx, [dup_handle]
        dos     3Eh
        status  "close dup"
        mov     bx, [handle]
        dos     3Eh
        status  "close"
        mov     bx, [handle]
        dos     3Eh
        status  "close again"
        ; Open modes: read-only refuses a write; a missing file or path is an error.
        mov     dx, data_name
        mov     ax, 3D00h
        int     21h
        status  "open read-only"
        mov     [handle], ax
        mov     bx, ax
        mov     dx, hello
        mov     cx, 1
        dos     40h
        status  "write read-only"
        mov     bx, [handle]
        mov     dx, readbuf
        mov     cx, 2
        dos     3Fh
        mov     ax, [readbuf]
        value   "first word", ax
        mov     bx, [handle]
        dos     3Eh
        mov     dx, missing_name
        mov     ax, 3D00h
        int     21h
        status  "open missing file"
        mov     dx, missing_path
        mov     ax, 3D00h
        int     21h
        status  "open missing path"
        mov     dx, data_name
        mov     ax, 3D01h
        int     21h
        status  "open write-only"
        mov     bx, ax
        mov     dx, readbuf
        mov     cx, 1
        dos     3Fh
        status  "read write-only"
        dos     3Eh
        ; Create new: refused over an existing file, then made.
        mov     dx, data_name
        xor     cx, cx
        dos     5Bh
        status  "create new existing"
        mov     dx, new_name
        xor     cx, cx
        dos     5Bh
        status  "create new NEW.TXT"
        mov     bx, ax
        mov     dx, new_text
        mov     cx, new_end - new_text
        dos     40h
        dos     3Eh
        ; Create unique: a new empty file whose name is appended to the path.
        mov     dx, unique_path
        xor     cx, cx
        dos     5Ah
        status  "create unique"
        mov     bx, ax
        dos     3Eh
        mov     dx, unique_path
        mov     ax, 4300h
        int     21h
        status  "unique file exists"
        mov     dx, unique_path
        dos     41h
        status  "delete unique"
        ; Creating over an existing file empties it.
        mov     dx, empty_name
        xor     cx, cx
        dos     3Ch
        mov     bx, ax
        mov     dx, hello
        mov     cx, 5
        dos     40h
        dos     3Eh
        mov     dx, empty_name
        xor     cx, cx
        dos     3Ch
        status  "create again"
        mov     bx, ax
        mov     ax, 4202h
        xor     cx, cx
        xor     dx, dx
        int     21h
        value   "size after create", ax
        dos     3Eh
        ret

handle  dw      0
dup_handle dw   0
star    db      '*'
hello   db      'Hello'
data_name db    'DATA.BIN', 0
new_name db     'NEW.TXT', 0
empty_name db   'EMPTY.TXT', 0
missing_name db 'MISSING.TXT', 0
missing_path db 'NODIR\FILE.TXT', 0
new_text db     'made by create new', 13, 10
new_end:
unique_path db  '.\', 0
        times 16 db 0
readbuf times 128 db 0
buffer:
