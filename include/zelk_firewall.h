/* Firewall profiles: the text configuration files of "/etc/firewall". A
 * rule is a section whose name begins with "RULE"; its "ports" key holds
 * port numbers or "SYS:" followed by service names joined by commas. */
#ifndef ZELK_FIREWALL_H
#define ZELK_FIREWALL_H

#ifdef __cplusplus
extern "C" {
#endif

#define ZELK_FIREWALL_DIR "/etc/firewall"

/* Takes the service out of every rule of every profile; a rule left with
 * no service goes. 0; -1 (0x0D00; also without a code when the folder
 * holds no file or cannot be read). */
int ZELKFirewallServRemoveRec(const char *szService);

/* The same for one profile. 0; -1. */
int FirewallIServRemoveFromFile(const char *szService, const char *szPath);

/* The "ports" value without the service, as a heap string the caller
 * frees; NULL for a value that is not a "SYS:" list (or on failure, with
 * the error state set). *pblEmpty is set when no service is left,
 * *pblFound when the service was listed. */
char *FirewallIServListRemove(const char *szService, const char *szPorts, int *pblEmpty,
                              int *pblFound);

#ifdef __cplusplus
}
#endif

#endif
