#pragma once

// Keeps the embedded database's files (the database, its -wal, -shm and
// -journal) away from every part of the process but SQLite.
//
// On Linux a process's locks on a file are POSIX locks, and closing ANY
// descriptor of that file drops every one of them. A file dialog, a mime
// sniffer or an icon provider that opens and closes qorimdata.db or its
// -wal/-shm to look at it would leave the program believing it holds its
// locks while another workstation's program, seeing none, checkpoints and
// deletes the write-ahead log under it: later saves go to a deleted file.
//
// This small library is linked into every program that opens the database
// and interposes open/openat/fopen/close: once a database file is protected,
// opening one of its files from anywhere but SQLite fails (EACCES), and a
// descriptor of one of them that reached other code anyway is never really
// closed while SQLite holds the file (it stays open until the process ends,
// so the locks stay). Once the database is closed its files are ordinary
// files again, and no other file of the process is ever refused. SQLite
// itself opens and closes through the real calls, handed to it with
// sqlite3's own system-call hooks (see SqliteDialect).
extern "C" {

// Protects the files of the database at `path` (any form of the path; the
// -wal, -shm and -journal beside it too) until it is released. A path that
// is a symbolic link protects the file it names and the files beside that
// file, which is where SQLite keeps them. Idempotent.
void lumenta_guard_protect(const char *path);
// The database at `path` is closed: its names are free again (a file SQLite
// still holds open stays protected until SQLite closes it).
void lumenta_guard_release(const char *path);
// The real open and close, for SQLite.
int lumenta_guard_real_open(const char *path, int flags, int mode);
int lumenta_guard_real_close(int fd);
// Descriptors other code tried to close on a protected file (kept open).
int lumenta_guard_parked_count(void);
// Foreign opens of a protected file refused so far.
int lumenta_guard_refused_count(void);

}
