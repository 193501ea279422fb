/* Files of the bonding driver served from the control folder (net_links.c). */
#ifndef ZELK_STANDIN_NET_LINKS_H
#define ZELK_STANDIN_NET_LINKS_H

#include <stddef.h>

/* The path an open of `path` really opens: the control folder's copy for a
 * bonding driver status file, else `path` itself. */
const char *standin_served_path(const char *path, char *buffer, size_t size);

#endif
