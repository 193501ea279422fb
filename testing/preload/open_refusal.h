/* Opens of chosen device paths fail with a chosen errno (a disk that went
 * away answers ENXIO, an empty card reader ENOMEDIUM); see disk_control.h. */
#ifndef ZELK_STANDIN_OPEN_REFUSAL_H
#define ZELK_STANDIN_OPEN_REFUSAL_H

/* Nonzero, with errno set and the refusal traced, when an open of the path
 * must fail. */
int standin_open_refused(const char *path);

#endif
