/* JOT.COM, a real DOS program on the fresh machine (C:\NOTES, started by NOTES.BAT):
 * a notes pad in text mode. It shows the last notes of NOTES.TXT in a frame, takes
 * one line from the keyboard (Backspace edits, Enter keeps the note, Esc leaves
 * without one) and appends the note with today's date to NOTES.TXT.
 * Built with bcc -Md on bcc's DOS C library; the screen and the keys go through the
 * BIOS (INT 10h, INT 16h), the file and the date through DOS (INT 21h), called with
 * INT instructions of its own (the three routines below in assembly). */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>

#define NOTES_FILE "NOTES.TXT"
#define WIDTH 60
#define SHOWN 12
#define ATTR_FRAME 0x1F
#define ATTR_TEXT 0x07
#define ATTR_TITLE 0x1E

/* video(ax, bx, cx, dx): INT 10h with these registers; answers AX.
 * read_key(): INT 16h function 00h: the character, or 0 with the scan code above.
 * today(date): INT 21h function 2Ah: date[0] = year, date[1] = month and day. */
int video();
int read_key();
void today();
#asm
  export _video
_video:
  push bp
  mov bp,sp
  push si
  push di
  mov ax,4[bp]
  mov bx,6[bp]
  mov cx,8[bp]
  mov dx,10[bp]
  int $10
  pop di
  pop si
  pop bp
  ret

  export _read_key
_read_key:
  push si
  push di
  mov ah,#0
  int $16
  pop di
  pop si
  ret

  export _today
_today:
  push bp
  mov bp,sp
  push si
  push di
  mov ah,#$2A
  int $21
  mov bx,4[bp]
  mov [bx],cx
  mov 2[bx],dx
  pop di
  pop si
  pop bp
  ret
#endasm

static void cursor(row, col) int row, col; { video(0x0200, 0, 0, (row << 8) | col); }

/* One character with an attribute at the cursor; the cursor moves on. */
static void put_cell(row, col, c, attr) int row, col, c, attr; {
  cursor(row, col);
  video(0x0900 | (c & 0xFF), attr, 1, 0);
}

static void put_text(row, col, text, attr) int row, col; char *text; int attr; {
  while (*text) put_cell(row, col++, (unsigned char)*text++, attr);
}

static void clear_screen() { video(0x0003, 0, 0, 0); }

static void frame(top, left, bottom, right) int top, left, bottom, right; {
  int i;
  put_cell(top, left, 0xC9, ATTR_FRAME);
  put_cell(top, right, 0xBB, ATTR_FRAME);
  put_cell(bottom, left, 0xC8, ATTR_FRAME);
  put_cell(bottom, right, 0xBC, ATTR_FRAME);
  for (i = left + 1; i < right; i++) {
    put_cell(top, i, 0xCD, ATTR_FRAME);
    put_cell(bottom, i, 0xCD, ATTR_FRAME);
  }
  for (i = top + 1; i < bottom; i++) {
    put_cell(i, left, 0xBA, ATTR_FRAME);
    put_cell(i, right, 0xBA, ATTR_FRAME);
  }
}

static char notes[SHOWN][WIDTH + 1];
static int note_count = 0;

/* Keeps the last SHOWN lines of NOTES.TXT; answers how many lines it holds. */
static int read_notes() {
  FILE *f;
  char line[160];
  int total = 0, n;
  f = fopen(NOTES_FILE, "r");
  if (!f) return 0;
  while (fgets(line, sizeof line, f)) {
    n = strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
    if (line[0] == 0x1A) break;
    if (note_count == SHOWN) {
      memmove(notes[0], notes[1], (SHOWN - 1) * (WIDTH + 1));
      --note_count;
    }
    strncpy(notes[note_count], line, WIDTH);
    notes[note_count][WIDTH] = 0;
    ++note_count;
    ++total;
  }
  fclose(f);
  return total;
}

/* Appends "YYYY-MM-DD text" and CR LF; answers 0 when the whole line is written. */
static int append_note(text) char *text; {
  char line[WIDTH + 20];
  unsigned date[2];
  int fd, n;
  today(date);
  sprintf(line, "%04u-%02u-%02u %s\r\n", date[0], date[1] >> 8, date[1] & 0xFF, text);
  fd = open(NOTES_FILE, O_WRONLY);
  if (fd < 0) fd = open(NOTES_FILE, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return -1;
  if (lseek(fd, 0L, 2) < 0L) {
    close(fd);
    return -1;
  }
  n = strlen(line);
  if (write(fd, line, n) != n) {
    close(fd);
    return -1;
  }
  return close(fd);
}

int main() {
  char text[WIDTH + 1];
  char count_line[40];
  int length = 0, key, c, i, total;

  clear_screen();
  frame(1, 8, 4 + SHOWN, 71);
  put_text(1, 30, " JOT - notes of our PC ", ATTR_TITLE);
  total = read_notes();
  sprintf(count_line, " %d note%s in NOTES.TXT ", total, total == 1 ? "" : "s");
  put_text(4 + SHOWN, 10, count_line, ATTR_FRAME);
  for (i = 0; i < note_count; i++) put_text(3 + i, 10, notes[i], ATTR_TEXT);
  if (note_count == 0) put_text(3, 10, "(no notes yet)", ATTR_TEXT);
  put_text(7 + SHOWN, 8, "Type a note and press Enter, or Esc to leave:", ATTR_TEXT);
  for (;;) {
    cursor(9 + SHOWN, 8 + length);
    key = read_key();
    c = key & 0xFF;
    if (c == 27) {
      put_text(11 + SHOWN, 8, "No note added.", ATTR_TEXT);
      cursor(13 + SHOWN, 0);
      return 0;
    }
    if (c == 13) break;
    if (c == 8) {
      if (length > 0) {
        --length;
        put_cell(9 + SHOWN, 8 + length, ' ', ATTR_TEXT);
      }
    } else if (c >= 32 && length < WIDTH) {
      text[length] = c;
      put_cell(9 + SHOWN, 8 + length, c, ATTR_TEXT);
      ++length;
    }
  }
  text[length] = 0;
  if (length == 0) {
    put_text(11 + SHOWN, 8, "An empty note is not kept.", ATTR_TEXT);
  } else if (append_note(text) != 0) {
    put_text(11 + SHOWN, 8, "Cannot write NOTES.TXT: the note was not kept.", ATTR_TEXT);
    cursor(13 + SHOWN, 0);
    return 1;
  } else {
    put_text(11 + SHOWN, 8, "Kept in NOTES.TXT.", ATTR_TEXT);
  }
  cursor(13 + SHOWN, 0);
  return 0;
}
