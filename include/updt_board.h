/* Preparation of the board for the flash stage: the board class, the
 * kernel's MTD buffer and the temporary MTU limit of eth0. */
#ifndef UPDT_BOARD_H
#define UPDT_BOARD_H

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes of the text that keeps eth0's former MTU. */
#define UPDT_MTU_TEXT_SIZE 16

/* 1 on the tinlet board (6 partitions), 0 on the full board (8). */
int BlZELKIsTinlet(void);
/* 1 when the board's firmware is not in MTD flash; always 0 here. */
int BlZELKNoMtdUpdate(void);
/* Reserve and release the MTD driver's buffer (system call 405). 0 done, or
 * the kernel has no such call; -1 (the reboot message is written). */
int UPDTAllocMtdBuffer(void);
int UPDTFreeMtdBuffer(void);
/* Lowers eth0's MTU to 1500 when a larger one is configured. 1 when it was
 * set and the old text saved into szOldMtu (cbOldMtu bytes); 0 otherwise. */
int UPDTSetEth0SafeMTU(char *szOldMtu, int cbOldMtu);
/* Puts the saved MTU back on eth0 and in the stored setting. 1; 0. */
int UPDTRestoreEth0MTU(const char *szMtu);

#ifdef __cplusplus
}
#endif

#endif
