/* This process's copy of the fault rules and of the refused opens, kept
 * while the rules' generation (control.h) stays the same. */
#ifndef ZELK_STANDIN_RULES_COPY_H
#define ZELK_STANDIN_RULES_COPY_H

#include <stdint.h>

/* The generation word (control.h), mapped once; NULL in a root without
 * one. */
const uint64_t *standin_generation_word(void);

enum standin_rule_file { STANDIN_RULES_FAULTS, STANDIN_RULES_REFUSALS, STANDIN_RULE_FILES };

/* The file's text as of the current generation (empty when the file is
 * missing), held until standin_rules_release. NULL when no copy can be
 * kept (no generation word in this root, the file too long, or the copy is
 * held already: another thread, or a signal handler that interrupted the
 * holder): the caller then reads the file itself, as without a copy. */
const char *standin_rules_hold(enum standin_rule_file which);
void standin_rules_release(void);

#endif
