/* Preloaded into a run of the program (LD_PRELOAD), makes the system fail where a failing disk,
 * a full quota or a network file system would, as the environment asks:
 *
 *   BRELVANE_SHIM_FAIL_PATH, BRELVANE_SHIM_FAIL_AFTER: once that many bytes of the file named
 *     have been read, every read of it fails with EIO.
 *   BRELVANE_SHIM_CLOSE_ERROR (EIO, ENOSPC or EDQUOT): closing a file opened for writing (created,
 *     or unnamed) closes it and then reports that error, as quota and network file systems do.
 *   BRELVANE_SHIM_FSYNC_ERROR (the same names): every fsync fails with that error.
 *   BRELVANE_SHIM_NO_UNNAMED_FILES: opening an unnamed file (O_TMPFILE) fails with EOPNOTSUPP,
 *     as on file systems that cannot make them.
 *   BRELVANE_SHIM_FAIL_ENCODER (flac, opus or gzip), BRELVANE_SHIM_FAIL_ENCODER_AFTER: once that
 *     many calls have encoded (libFLAC's FLAC__stream_encoder_process_interleaved, libopusenc's
 *     ope_encoder_write, zlib's deflate), every further one fails, as a library that breaks on
 *     its way through a song would.
 *   BRELVANE_SHIM_MISSING_FOLDER: opening a path that begins with it fails with ENOENT, as on a
 *     machine without that folder. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static size_t delivered = 0;
/* The descriptors of files opened for writing, whose close is to fail. */
static char written_files[4096];

static void* next_symbol(const char* name) {
  return dlsym(RTLD_NEXT, name);
}

static int error_named(const char* variable) {
  const char* name = getenv(variable);
  if (name == NULL) return 0;
  if (strcmp(name, "EIO") == 0) return EIO;
  if (strcmp(name, "ENOSPC") == 0) return ENOSPC;
  if (strcmp(name, "EDQUOT") == 0) return EDQUOT;
  return 0;
}

static int is_the_file(int fd, const char* path) {
  char link[64];
  char target[4096];
  ssize_t length;
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  length = readlink(link, target, sizeof target - 1);
  if (length < 0) return 0;
  target[length] = '\0';
  return strcmp(target, path) == 0;
}

ssize_t read(int fd, void* buffer, size_t count) {
  ssize_t (*real_read)(int, void*, size_t);
  void* symbol = next_symbol("read");
  memcpy(&real_read, &symbol, sizeof real_read);
  const char* path = getenv("BRELVANE_SHIM_FAIL_PATH");
  const char* after_text = getenv("BRELVANE_SHIM_FAIL_AFTER");
  if (path != NULL && after_text != NULL && is_the_file(fd, path)) {
    const size_t after = (size_t)strtoul(after_text, NULL, 10);
    ssize_t result;
    if (delivered >= after) {
      errno = EIO;
      return -1;
    }
    if (count > after - delivered) count = after - delivered;
    result = real_read(fd, buffer, count);
    if (result > 0) delivered += (size_t)result;
    return result;
  }
  return real_read(fd, buffer, count);
}

static int open_through(const char* name, const char* path, int flags, mode_t mode) {
  int (*real_open)(const char*, int, ...);
  void* symbol = next_symbol(name);
  const int unnamed = (flags & O_TMPFILE) == O_TMPFILE;
  int fd;
  memcpy(&real_open, &symbol, sizeof real_open);
  const char* missing = getenv("BRELVANE_SHIM_MISSING_FOLDER");
  if (unnamed && getenv("BRELVANE_SHIM_NO_UNNAMED_FILES") != NULL) {
    errno = EOPNOTSUPP;
    return -1;
  }
  /* The files of a folder that the machine lacks (its Freedoom WADs). */
  if (missing != NULL && strncmp(path, missing, strlen(missing)) == 0) {
    errno = ENOENT;
    return -1;
  }
  fd = real_open(path, flags, mode);
  if (fd >= 0 && fd < (int)sizeof written_files && (unnamed || (flags & O_CREAT) != 0)) {
    written_files[fd] = 1;
  }
  return fd;
}

static mode_t mode_argument(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
             ? (mode_t)va_arg(arguments, unsigned int)
             : 0;
}

int open(const char* path, int flags, ...) {
  va_list arguments;
  mode_t mode;
  va_start(arguments, flags);
  mode = mode_argument(flags, arguments);
  va_end(arguments);
  return open_through("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  mode_t mode;
  va_start(arguments, flags);
  mode = mode_argument(flags, arguments);
  va_end(arguments);
  return open_through("open64", path, flags, mode);
}

int close(int fd) {
  int (*real_close)(int);
  void* symbol = next_symbol("close");
  const int error = error_named("BRELVANE_SHIM_CLOSE_ERROR");
  int result;
  memcpy(&real_close, &symbol, sizeof real_close);
  result = real_close(fd);
  if (fd >= 0 && fd < (int)sizeof written_files && written_files[fd]) {
    written_files[fd] = 0;
    if (result == 0 && error != 0) {
      errno = error;
      return -1;
    }
  }
  return result;
}

int fsync(int fd) {
  int (*real_fsync)(int);
  void* symbol = next_symbol("fsync");
  const int error = error_named("BRELVANE_SHIM_FSYNC_ERROR");
  memcpy(&real_fsync, &symbol, sizeof real_fsync);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return real_fsync(fd);
}

/* The encoders' calls, interposed where BRELVANE_SHIM_FAIL_ENCODER names their library.  Their
 * types as the libraries declare them (FLAC__bool, FLAC__int32, opus_int16 and z_streamp are
 * int, int32_t, int16_t and a pointer), without their headers. */
static int encoder_fails(const char* library) {
  static long calls = 0;
  const char* named = getenv("BRELVANE_SHIM_FAIL_ENCODER");
  const char* after = getenv("BRELVANE_SHIM_FAIL_ENCODER_AFTER");
  if (named == NULL || strcmp(named, library) != 0) return 0;
  return ++calls > (after == NULL ? 0 : strtol(after, NULL, 10));
}

int FLAC__stream_encoder_process_interleaved(void* encoder, const int32_t buffer[],
                                             unsigned samples) {
  int (*real)(void*, const int32_t*, unsigned);
  void* symbol = next_symbol("FLAC__stream_encoder_process_interleaved");
  memcpy(&real, &symbol, sizeof real);
  if (encoder_fails("flac") || real == NULL) return 0;
  return real(encoder, buffer, samples);
}

int ope_encoder_write(void* encoder, const int16_t* pcm, int samples) {
  int (*real)(void*, const int16_t*, int);
  void* symbol = next_symbol("ope_encoder_write");
  memcpy(&real, &symbol, sizeof real);
  if (encoder_fails("opus") || real == NULL) return -13; /* OPE_INTERNAL_ERROR */
  return real(encoder, pcm, samples);
}

int deflate(void* stream, int flush) {
  int (*real)(void*, int);
  void* symbol = next_symbol("deflate");
  memcpy(&real, &symbol, sizeof real);
  if (encoder_fails("gzip") || real == NULL) return -2; /* Z_STREAM_ERROR */
  return real(stream, flush);
}
