/* The RedBoot FIS directory entry as it stands in flash: 256 bytes whose
 * numbers are big-endian whatever the byte order of the machine reading them.
 * Plain C, so the stand-in device layer uses the same layout. */
#ifndef UPDT_FIS_CODEC_H
#define UPDT_FIS_CODEC_H

#include <stdint.h>
#include <string.h>

#include "zelk_mtd.h"

/* Byte offsets inside one entry. */
#define FIS_OFF_NAME        0
#define FIS_OFF_FLASH_BASE  16
#define FIS_OFF_MEM_BASE    20
#define FIS_OFF_SIZE        24
#define FIS_OFF_ENTRY_POINT 28
#define FIS_OFF_DATA_LENGTH 32
#define FIS_OFF_UNUSED      36
#define FIS_OFF_DESC_CKSUM  248
#define FIS_OFF_FILE_CKSUM  252
/* First byte of the entry that ends the directory. */
#define FIS_END_MARK 0xFF

static inline uint32_t FisLoadBe32(const uint8_t *p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
}

static inline void FisStoreBe32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

/* One raw entry into host order. */
static inline void FisDecodeEntry(const uint8_t raw[ZELK_FIS_ENTRY_SIZE], FISENTRY *pEntry)
{
    memcpy(pEntry->name, raw + FIS_OFF_NAME, ZELK_FIS_NAME_SIZE);
    pEntry->flash_base = FisLoadBe32(raw + FIS_OFF_FLASH_BASE);
    pEntry->mem_base = FisLoadBe32(raw + FIS_OFF_MEM_BASE);
    pEntry->size = FisLoadBe32(raw + FIS_OFF_SIZE);
    pEntry->entry_point = FisLoadBe32(raw + FIS_OFF_ENTRY_POINT);
    pEntry->data_length = FisLoadBe32(raw + FIS_OFF_DATA_LENGTH);
    memcpy(pEntry->unused, raw + FIS_OFF_UNUSED, ZELK_FIS_UNUSED_SIZE);
    pEntry->desc_cksum = FisLoadBe32(raw + FIS_OFF_DESC_CKSUM);
    pEntry->file_cksum = FisLoadBe32(raw + FIS_OFF_FILE_CKSUM);
}

/* The three fields that the rewrite request names, into a raw entry; every
 * other byte of the entry stays as it was. */
static inline void FisApplyMod(uint8_t raw[ZELK_FIS_ENTRY_SIZE], const FISENTRYMOD *pMod)
{
    FisStoreBe32(raw + FIS_OFF_FLASH_BASE, pMod->flash_base);
    FisStoreBe32(raw + FIS_OFF_SIZE, pMod->size);
    FisStoreBe32(raw + FIS_OFF_DATA_LENGTH, pMod->data_length);
}

/* 1 when the raw entry's name (at most 16 bytes, perhaps unterminated) is
 * the request's name, compared exactly as the directory stores it. */
static inline int FisNameIs(const uint8_t raw[ZELK_FIS_ENTRY_SIZE], const char *szName)
{
    size_t n = strnlen((const char *)raw + FIS_OFF_NAME, ZELK_FIS_NAME_SIZE);
    return strnlen(szName, ZELK_FIS_NAME_SIZE) == n && memcmp(raw + FIS_OFF_NAME, szName, n) == 0;
}

#endif
