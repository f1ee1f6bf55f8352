/* Preloaded into a run of the program (LD_PRELOAD), makes reading one file fail in the middle,
 * as a failing disk would: once BRELVANE_SHIM_FAIL_AFTER bytes of the file named by
 * BRELVANE_SHIM_FAIL_PATH have been read, every read of it fails with EIO. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static size_t delivered = 0;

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
  void* symbol = dlsym(RTLD_NEXT, "read");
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
