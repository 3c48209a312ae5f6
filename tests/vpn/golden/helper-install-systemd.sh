set -eu
/usr/bin/systemctl disable --now ru.velmoravpn.desktop.helper >/dev/null 2>&1 || true
/usr/bin/systemctl disable --now ru.velmoravpn.desktop.tunnel >/dev/null 2>&1 || true
/bin/mkdir -p '/opt/VelmoraVPN'
/bin/chown root:root '/opt/VelmoraVPN'
/bin/chmod 700 '/opt/VelmoraVPN'
/usr/bin/install -o root -g root -m 755 '/usr/lib/velmorahub/VelmoraVPNHelper' '/opt/VelmoraVPN/VelmoraVPNHelper'
/usr/bin/install -o root -g root -m 755 '/usr/lib/velmorahub/sing-box' '/opt/VelmoraVPN/sing-box'
/bin/mkdir -p '/opt/VelmoraVPN/rules'
/bin/chown root:root '/opt/VelmoraVPN/rules'
/bin/chmod 700 '/opt/VelmoraVPN/rules'
/usr/bin/install -o root -g root -m 644 '/usr/lib/velmorahub/geosite-ru.srs' '/opt/VelmoraVPN/rules/geosite-ru.srs'
/usr/bin/install -o root -g root -m 644 '/usr/lib/velmorahub/geoip-ru.srs' '/opt/VelmoraVPN/rules/geoip-ru.srs'
/usr/bin/install -D -o root -g root -m 644 '/tmp/velmoravpn-install-0E0B1C2D-3E4F-4A5B-8C6D-7E8F9A0B1C2D/helper.service' '/etc/systemd/system/ru.velmoravpn.desktop.helper.service'
/usr/bin/touch '/opt/VelmoraVPN/helper.log'
/bin/chown root:root '/opt/VelmoraVPN/helper.log'
/bin/chmod 600 '/opt/VelmoraVPN/helper.log'
/bin/rm -f '/etc/systemd/system/ru.velmoravpn.desktop.tunnel.service'
/usr/bin/systemctl daemon-reload
/usr/bin/systemctl enable --now ru.velmoravpn.desktop.helper
