/* Marks the functions of the public interface.  The library is built with every other symbol
   hidden, so that a shared library exports its interface and nothing else. */
#ifndef BRELVANE_EXPORT_H
#define BRELVANE_EXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define BRELVANE_API __attribute__((visibility("default")))
#else
#define BRELVANE_API
#endif

#endif
