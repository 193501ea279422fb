/* Memory helpers of the system-management library. */
#ifndef YLIB_MEM_H
#define YLIB_MEM_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* As realloc, but when it fails the old block is released (so a caller that
 * stores the result in place of its pointer never leaks). A size of 0 releases
 * the block and gives NULL; a NULL block gives malloc(cbNew). */
void *reallocf(void *pBlock, size_t cbNew);

#ifdef __cplusplus
}
#endif

#endif
