/* Trace lines for the calls the stand-in interposes outside the core's four
 * (write to an emulated device, sleep), in the core's own line format:
 * "<call> <device> 0x<request> <detail> = <result>[ errno=<n>]". */
#ifndef ZELK_STANDIN_SIDE_TRACE_H
#define ZELK_STANDIN_SIDE_TRACE_H

void standin_side_trace(const char *call, const char *device, const char *detail, long result,
                        int error);

#endif
