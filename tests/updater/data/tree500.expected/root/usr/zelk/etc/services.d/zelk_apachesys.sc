[ZELK.QVB.App.FileDeck3.Instance_https]
title="File Deck (Extra)"
title_key="firewall:firewall_service_opt_file_extra"
desc="Additional HTTPS port"
desc_key="firewall:firewall_service_desc_file_https_extra"
port_forward="yes"
dst.ports="7001/tcp"
[ZELK.QVB.SurveillanceDeck_https]
title="Surveillance Deck"
title_key="firewall:firewall_service_opt_surveillance_extra"
desc="HTTPS (Additional port)"
desc_key="firewall:firewall_service_desc_surveillance_https_extra"
port_forward="yes"
dst.ports="9901/tcp"
