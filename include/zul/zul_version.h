/* Version of the library as a whole (it is also part of the file name). */
#ifndef ZUL_VERSION_H
#define ZUL_VERSION_H

#define ZUL_LIBRARY_VERSION_MAJOR 2
#define ZUL_LIBRARY_VERSION_MINOR 0
#define ZUL_LIBRARY_VERSION_PATCH 2
#define ZUL_LIBRARY_VERSION "2.0.2"

#endif /* ZUL_VERSION_H */
