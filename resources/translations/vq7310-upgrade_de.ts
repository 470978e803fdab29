<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>VQ7310</name>
    <message>
        <location filename="../../app/app_texts.h" line="22"/>
        <source>VQ7310 Firmware Upgrade</source>
        <translation>VQ7310-Firmware-Upgrade</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="25"/>
        <location filename="../../app/app_texts.h" line="102"/>
        <source>Zel Firmware Upgrade Tovian</source>
        <translation>Zel Firmware-Upgrade-Tovian</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="26"/>
        <source>Meridel VQ7310 Upgrade Tovian</source>
        <translation>Meridel VQ7310 Upgrade-Tovian</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="27"/>
        <source>&amp;About Zel Firmware Upgrade Tovian</source>
        <translation>Ü&amp;ber Zel Firmware-Upgrade-Tovian</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="29"/>
        <source>Mi&amp;nimize</source>
        <translation>Mi&amp;nimieren</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="30"/>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="33"/>
        <source>Automatically search network for VQ7310 devices</source>
        <translation>Netzwerk automatisch nach VQ7310-Geräten durchsuchen</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="35"/>
        <source>Manually specify the IP address of your VQ7310 :</source>
        <translation>IP-Adresse Ihres VQ7310 von Hand angeben:</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="36"/>
        <source>Welcome to the Meridel VQ7310 Firmware Upgrade Tovian

Please make sure your VQ7310 is powered on, and is connected
to the same network as the computer being used to run this tovian application.</source>
        <translation>Willkommen beim Meridel VQ7310 Firmware-Upgrade-Tovian

Bitte sorgen Sie dafür, dass Ihr VQ7310 eingeschaltet ist und
im selben Netzwerk wie der Computer mit dieser Tovian-Anwendung hängt.</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="41"/>
        <source>Select which network adapter is connected to the same network as the VQ7310</source>
        <translation>Wählen Sie den Netzwerkadapter, der im Netzwerk des VQ7310 ist</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="44"/>
        <source>Application Version: %ld.%ld.%ld.%ld</source>
        <translation>Programmversion: %ld.%ld.%ld.%ld</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="45"/>
        <source>Firmware Version: %s</source>
        <translation>Firmware-Version: %s</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="48"/>
        <source>MAC Address</source>
        <translation>MAC-Adresse</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="49"/>
        <location filename="../../app/app_texts.h" line="65"/>
        <source>IP Address</source>
        <translation>IP-Adresse</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="50"/>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="54"/>
        <source>Adapter</source>
        <translation>Adapter</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="57"/>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="59"/>
        <source>Not in use</source>
        <translation>Nicht belegt</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="66"/>
        <source>Description</source>
        <translation>Beschreibung</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="71"/>
        <source>Unknown version</source>
        <translation>Unbekannte Version</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="71"/>
        <source>Needs the upgrade</source>
        <translation>Braucht das Upgrade</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="72"/>
        <source>Up to date</source>
        <translation>Aktuell</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="72"/>
        <source>Newer than this program&apos;s image</source>
        <translation>Neuer als die Firmware dieses Programms</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="77"/>
        <source>Zel Firmware Upgrade Tovian Help</source>
        <translation>Hilfe zum Zel Firmware-Upgrade-Tovian</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="78"/>
        <source>Help text</source>
        <translation>Hilfetext</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="81"/>
        <source>Error loading help resource! FindResource() failed</source>
        <translation>Fehler beim Laden der Hilferessource! FindResource() fehlgeschlagen</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="82"/>
        <source>Invalid help filesize!</source>
        <translation>Ungültige Größe der Hilfedatei!</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="84"/>
        <source>Error loading help resource! LoadResource() failed</source>
        <translation>Fehler beim Laden der Hilferessource! LoadResource() fehlgeschlagen</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="86"/>
        <source>Error locking help resource! LockResource() failed</source>
        <translation>Fehler beim Sperren der Hilferessource! LockResource() fehlgeschlagen</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="97"/>
        <source>0016E3 or 0011F5 or 009096 or 001B9E</source>
        <translation>0016E3 oder 0011F5 oder 009096 oder 001B9E</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="104"/>
        <source>Meridel VQ7310 Firmware Upgrade Tovian</source>
        <translation>Meridel VQ7310 Firmware-Upgrade-Tovian</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="106"/>
        <source>Firmware Version: %s for VQ7310</source>
        <translation>Firmware-Version: %s für VQ7310</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="107"/>
        <source>Provided without warranty.</source>
        <translation>Ohne Gewähr bereitgestellt.</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="108"/>
        <location filename="../../app/app_texts.h" line="158"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="110"/>
        <source>Firmware Upgrade Tovian</source>
        <translation>Firmware-Upgrade-Tovian</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="111"/>
        <source>Application Version:</source>
        <translation>Programmversion:</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="113"/>
        <source>Firmware Version:</source>
        <translation>Firmware-Version:</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="116"/>
        <source>Usage: %s [--help | --version]

A desktop wizard that finds a Meridel VQ7310 VoIP device on the local network and
upgrades its firmware to the one image the program carries. It opens a window and takes
no arguments; besides these two options it takes those every Qt program takes, such as
-platform NAME, -style NAME and -reverse.

  --help     print this help and exit
  --version  print the program&apos;s version and that of the firmware it carries, and exit

Ports: UDP 4444 out (the device search, to 224.0.1.149), UDP 5200 in (the devices&apos;
answers), TCP 80 out (the device&apos;s web pages).
</source>
        <translation>Aufruf: %s [--help | --version]

Ein Assistent für den Desktop, der ein Meridel VQ7310 VoIP-Gerät im lokalen Netzwerk
findet und seine Firmware auf das eine Image bringt, das das Programm mitführt. Er öffnet
ein Fenster und nimmt keine Argumente an; neben diesen zwei Optionen nimmt er die an, die
jedes Qt-Programm annimmt, etwa -platform NAME, -style NAME und -reverse.

  --help     diese Hilfe ausgeben und beenden
  --version  die Version des Programms und die der mitgeführten Firmware ausgeben und beenden

Ports: UDP 4444 ausgehend (die Gerätesuche, an 224.0.1.149), UDP 5200 eingehend (die
Antworten der Geräte), TCP 80 ausgehend (die Webseiten des Geräts).
</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="131"/>
        <source>%s (version unknown)
</source>
        <translation>%s (Version unbekannt)
</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="134"/>
        <source>%s: unknown option %s
</source>
        <translation>%s: unbekannte Option %s
</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="136"/>
        <source>%s: unexpected argument %s
</source>
        <translation>%s: unerwartetes Argument %s
</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="137"/>
        <source>%s: option %s needs a value
</source>
        <translation>%s: Option %s braucht einen Wert
</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="139"/>
        <source>%s: %s cannot be given with another --help or --version
</source>
        <translation>%s: %s kann nicht zusammen mit einem weiteren --help oder --version angegeben werden
</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="143"/>
        <source>%s: this program needs a graphical display, and none could be opened.
</source>
        <translation>%s: Dieses Programm braucht eine grafische Anzeige, und es konnte keine geöffnet werden.
</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="146"/>
        <source>%s: a Wayland session was found, but Qt&apos;s Wayland support is missing. Install the package qt6-wayland, or run this program under Xwayland with DISPLAY set.
</source>
        <translation>%s: Eine Wayland-Sitzung wurde gefunden, aber die Wayland-Unterstützung von Qt fehlt. Installieren Sie das Paket qt6-wayland, oder starten Sie dieses Programm unter Xwayland mit gesetztem DISPLAY.
</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="150"/>
        <source>%s: a Wayland session was found, but it could not be opened. Check that its compositor runs and that WAYLAND_DISPLAY names it, or run this program under Xwayland with DISPLAY set.
</source>
        <translation>%s: Eine Wayland-Sitzung wurde gefunden, konnte aber nicht geöffnet werden. Prüfen Sie, ob ihr Compositor läuft und WAYLAND_DISPLAY ihn nennt, oder starten Sie dieses Programm unter Xwayland mit gesetztem DISPLAY.
</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="157"/>
        <source>Enter Password</source>
        <translation>Passwort eingeben</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="159"/>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="161"/>
        <source>This device is password protected.</source>
        <translation>Das Gerät ist passwortgeschützt.</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="163"/>
        <source>Please enter the correct password to access the device</source>
        <translation>Bitte geben Sie das Passwort des Geräts ein</translation>
    </message>
    <message>
        <location filename="../../app/app_texts.h" line="164"/>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <location filename="../../app/main_window_template.h" line="39"/>
        <source>Start Search</source>
        <translation>Suche starten</translation>
    </message>
    <message>
        <location filename="../../app/main_window_template.h" line="41"/>
        <location filename="../../wizard/wizard_texts.h" line="8"/>
        <source>Upgrade &gt;</source>
        <translation>Upgrade &gt;</translation>
    </message>
    <message>
        <location filename="../../app/main_window_template.h" line="56"/>
        <source>Select &amp;all that need the upgrade</source>
        <translation>&amp;Alle veralteten wählen</translation>
    </message>
    <message>
        <location filename="../../app/main_window_template.h" line="58"/>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <location filename="../../app/main_window_template.h" line="61"/>
        <source>Welcome to the Zel HARDWARE Firmware Upgrade Tovian

Please make sure your HARDWARE device is powered on, and is connected
to the same network as the computer being used to run this tovian application.</source>
        <translation>Willkommen beim Zel HARDWARE Firmware-Upgrade-Tovian

Bitte sorgen Sie dafür, dass Ihr HARDWARE-Gerät eingeschaltet ist und
im selben Netzwerk wie der Computer mit dieser Tovian-Anwendung hängt.</translation>
    </message>
    <message>
        <location filename="../../app/main_window_template.h" line="67"/>
        <location filename="../../wizard/wizard_texts.h" line="35"/>
        <source>Searching network ...</source>
        <translation>Netzwerk wird durchsucht ...</translation>
    </message>
    <message>
        <location filename="../../app/main_window_template.h" line="69"/>
        <source>&lt; Back</source>
        <translation>&lt; Zurück</translation>
    </message>
    <message>
        <location filename="../../app/main_window_template.h" line="71"/>
        <source>Locate Zel hardware</source>
        <translation>Zel-Hardware finden</translation>
    </message>
    <message>
        <location filename="../../app/main_window_template.h" line="73"/>
        <source>Automatically search network for device</source>
        <translation>Netzwerk automatisch nach dem Gerät durchsuchen</translation>
    </message>
    <message>
        <location filename="../../app/main_window_template.h" line="75"/>
        <source>Manually specify IP address of device :</source>
        <translation>IP-Adresse des Geräts von Hand angeben:</translation>
    </message>
    <message>
        <location filename="../../app/main_window_template.h" line="86"/>
        <source>Select which network adapter is connected to the same network as the Zel device</source>
        <translation>Wählen Sie den Netzwerkadapter, der im Netzwerk des Zel-Geräts ist</translation>
    </message>
    <message>
        <location filename="../../app/main_window_template.h" line="89"/>
        <source>Password :</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <location filename="../../app/tovian_dlg.cpp" line="72"/>
        <source>IP address, part 1</source>
        <translation>IP-Adresse, Teil 1</translation>
    </message>
    <message>
        <location filename="../../app/tovian_dlg.cpp" line="73"/>
        <source>IP address, part 2</source>
        <translation>IP-Adresse, Teil 2</translation>
    </message>
    <message>
        <location filename="../../app/tovian_dlg.cpp" line="74"/>
        <source>IP address, part 3</source>
        <translation>IP-Adresse, Teil 3</translation>
    </message>
    <message>
        <location filename="../../app/tovian_dlg.cpp" line="75"/>
        <source>IP address, part 4</source>
        <translation>IP-Adresse, Teil 4</translation>
    </message>
    <message>
        <location filename="../../app/tovian_dlg.cpp" line="76"/>
        <source>Devices</source>
        <translation>Geräte</translation>
    </message>
    <message>
        <location filename="../../app/tovian_dlg.cpp" line="77"/>
        <source>Network adapters</source>
        <translation>Netzwerkadapter</translation>
    </message>
    <message>
        <location filename="../../app/tovian_dlg.cpp" line="78"/>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <location filename="../../app/tovian_dlg.cpp" line="79"/>
        <source>Page title</source>
        <translation>Seitentitel</translation>
    </message>
    <message>
        <location filename="../../app/tovian_dlg.cpp" line="80"/>
        <source>Status line</source>
        <translation>Statuszeile</translation>
    </message>
    <message>
        <location filename="../../app/tovian_dlg.cpp" line="81"/>
        <source>Welcome</source>
        <translation>Willkommen</translation>
    </message>
    <message>
        <location filename="../../app/tovian_dlg.cpp" line="82"/>
        <source>Local address</source>
        <translation>Lokale Adresse</translation>
    </message>
    <message>
        <location filename="../../app/tovian_dlg.cpp" line="83"/>
        <source>Image version</source>
        <translation>Version der mitgeführten Firmware</translation>
    </message>
    <message>
        <location filename="../../app/tovian_dlg.cpp" line="84"/>
        <source>Adapter prompt</source>
        <translation>Adapterauswahl</translation>
    </message>
    <message>
        <location filename="../../discovery/device_search.h" line="17"/>
        <source>No VQ7310 devices were detected on the network

Please check that your VQ7310 is powered on and is connected to the same network as this computer.</source>
        <translation>Im Netzwerk wurden keine VQ7310-Geräte gefunden

Bitte prüfen Sie, ob Ihr VQ7310 eingeschaltet ist und im selben Netzwerk wie dieser Computer hängt.</translation>
    </message>
    <message>
        <location filename="../../discovery/device_search.h" line="25"/>
        <source>This computer&apos;s firewall (firewalld) is running and probably drops the answers of the devices, which come to UDP port 5200. This command opens that port until the firewall is restarted:

sudo firewall-cmd --add-port=5200/udp</source>
        <translation>Die Firewall dieses Computers (firewalld) läuft und verwirft wahrscheinlich die Antworten der Geräte, die an UDP-Port 5200 gehen. Dieser Befehl öffnet den Port bis zum nächsten Neustart der Firewall:

sudo firewall-cmd --add-port=5200/udp</translation>
    </message>
    <message>
        <location filename="../../discovery/device_search.h" line="30"/>
        <source>This computer&apos;s firewall (ufw) is enabled and probably drops the answers of the devices, which come to UDP port 5200. This command opens that port:

sudo ufw allow 5200/udp</source>
        <translation>Die Firewall dieses Computers (ufw) ist eingeschaltet und verwirft wahrscheinlich die Antworten der Geräte, die an UDP-Port 5200 gehen. Dieser Befehl öffnet den Port:

sudo ufw allow 5200/udp</translation>
    </message>
    <message>
        <location filename="../../discovery/device_search.h" line="35"/>
        <source>This computer&apos;s firewall (firewalld) is running and probably drops the answers of the devices, which come to UDP port 5200 on each adapter searched. This command opens that port until the firewall is restarted:

sudo firewall-cmd --add-port=5200/udp</source>
        <translation>Die Firewall dieses Computers (firewalld) läuft und verwirft wahrscheinlich die Antworten der Geräte, die auf jedem durchsuchten Adapter an UDP-Port 5200 gehen. Dieser Befehl öffnet den Port bis zum nächsten Neustart der Firewall:

sudo firewall-cmd --add-port=5200/udp</translation>
    </message>
    <message>
        <location filename="../../discovery/device_search.h" line="40"/>
        <source>This computer&apos;s firewall (ufw) is enabled and probably drops the answers of the devices, which come to UDP port 5200 on each adapter searched. This command opens that port:

sudo ufw allow 5200/udp</source>
        <translation>Die Firewall dieses Computers (ufw) ist eingeschaltet und verwirft wahrscheinlich die Antworten der Geräte, die auf jedem durchsuchten Adapter an UDP-Port 5200 gehen. Dieser Befehl öffnet den Port:

sudo ufw allow 5200/udp</translation>
    </message>
    <message>
        <location filename="../../discovery/device_search.h" line="45"/>
        <source>This computer has more than one network adapter, and the one chosen on the first page may not be the one on the network of your VQ7310: press Back to choose another.</source>
        <translation>Dieser Computer hat mehr als einen Netzwerkadapter, und der auf der ersten Seite gewählte ist vielleicht nicht der im Netzwerk Ihres VQ7310: Wählen Sie mit „Zurück“ einen anderen.</translation>
    </message>
    <message>
        <location filename="../../discovery/device_search.h" line="53"/>
        <source>The search was made from the network adapter %s.</source>
        <translation>Gesucht wurde über den Netzwerkadapter %s.</translation>
    </message>
    <message>
        <location filename="../../discovery/device_search.h" line="55"/>
        <source>The search was made from these network adapters at once: %s.</source>
        <translation>Gesucht wurde über diese Netzwerkadapter zugleich: %s.</translation>
    </message>
    <message>
        <location filename="../../discovery/device_search.h" line="95"/>
        <source>The search found %d devices, more than this list can show: the first %d are listed, and %d are not shown.

The command-line tool lists every device found: vq7310ctl list</source>
        <translation>Die Suche hat %d Geräte gefunden, mehr als diese Liste zeigen kann: Die ersten %d sind aufgeführt, %d werden nicht gezeigt.

Das Befehlszeilenprogramm führt alle gefundenen Geräte auf: vq7310ctl list</translation>
    </message>
    <message>
        <location filename="../../wizard/device_list_texts.h" line="7"/>
        <source>Firmware version %s</source>
        <translation>Firmware-Version %s</translation>
    </message>
    <message>
        <location filename="../../wizard/device_list_texts.h" line="9"/>
        <source>Firmware version unknown</source>
        <translation>Firmware-Version unbekannt</translation>
    </message>
    <message>
        <location filename="../../wizard/device_list_texts.h" line="16"/>
        <source>Status page could not be read</source>
        <translation>Statusseite nicht lesbar</translation>
    </message>
    <message>
        <location filename="../../link/link_texts.h" line="7"/>
        <source>Error binding HTTP client socket to interface.</source>
        <translation>Fehler beim Binden des HTTP-Client-Sockets an die Schnittstelle.</translation>
    </message>
    <message>
        <location filename="../../link/link_texts.h" line="8"/>
        <source>Error connecting to the VQ7310</source>
        <translation>Fehler beim Verbinden mit dem VQ7310</translation>
    </message>
    <message>
        <location filename="../../link/link_texts.h" line="9"/>
        <source>Access denied. Invalid password.</source>
        <translation>Zugriff verweigert. Ungültiges Passwort.</translation>
    </message>
    <message>
        <location filename="../../link/link_texts.h" line="11"/>
        <source>Invalid firmware filesize (K9R)!</source>
        <translation>Ungültige Größe der Firmware-Datei (K9R)!</translation>
    </message>
    <message>
        <location filename="../../link/link_texts.h" line="13"/>
        <source>Error loading K9R firmware resource! LoadResource() failed</source>
        <translation>Fehler beim Laden der K9R-Firmware-Ressource! LoadResource() fehlgeschlagen</translation>
    </message>
    <message>
        <location filename="../../link/link_texts.h" line="15"/>
        <source>Error locking K9R firmware resource! LockResource() failed</source>
        <translation>Fehler beim Sperren der K9R-Firmware-Ressource! LockResource() fehlgeschlagen</translation>
    </message>
    <message>
        <location filename="../../link/link_texts.h" line="16"/>
        <source>Error! No firmware resources located.</source>
        <translation>Fehler! Keine Firmware-Ressourcen gefunden.</translation>
    </message>
    <message>
        <location filename="../../link/link_texts.h" line="18"/>
        <source>Uploading new firmware (file %d of %d) ...</source>
        <translation>Neue Firmware wird hochgeladen (Datei %d von %d) ...</translation>
    </message>
    <message>
        <location filename="../../platform/adapters.h" line="13"/>
        <source>Wireless network adapter</source>
        <translation>WLAN-Adapter</translation>
    </message>
    <message>
        <location filename="../../platform/adapters.h" line="14"/>
        <source>Network bridge</source>
        <translation>Netzwerkbrücke</translation>
    </message>
    <message>
        <location filename="../../platform/adapters.h" line="15"/>
        <source>Virtual tunnel adapter</source>
        <translation>Virtueller Tunneladapter</translation>
    </message>
    <message>
        <location filename="../../platform/adapters.h" line="16"/>
        <source>Ethernet adapter</source>
        <translation>Ethernet-Adapter</translation>
    </message>
    <message>
        <location filename="../../platform/adapters.h" line="17"/>
        <source>Virtual Ethernet adapter</source>
        <translation>Virtueller Ethernet-Adapter</translation>
    </message>
    <message>
        <location filename="../../platform/adapters.h" line="18"/>
        <source>Point-to-point link</source>
        <translation>Punkt-zu-Punkt-Verbindung</translation>
    </message>
    <message>
        <location filename="../../platform/adapters.h" line="19"/>
        <source>IP tunnel</source>
        <translation>IP-Tunnel</translation>
    </message>
    <message>
        <location filename="../../platform/adapters.h" line="20"/>
        <source>Network adapter</source>
        <translation>Netzwerkadapter</translation>
    </message>
    <message>
        <location filename="../../platform/sleep_inhibitor.h" line="19"/>
        <source>Upgrading the VQ7310 firmware</source>
        <translation>Die Firmware des VQ7310 wird aktualisiert</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="9"/>
        <source>Rebooting VQ7310 into firmware upgrade mode ...</source>
        <translation>VQ7310 wird im Firmware-Upgrade-Modus neu gestartet ...</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="11"/>
        <source>Checking for IP address change ...</source>
        <translation>Prüfen, ob sich die IP-Adresse geändert hat ...</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="12"/>
        <source>Uploading new firmware ...</source>
        <translation>Neue Firmware wird hochgeladen ...</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="13"/>
        <source>Confirming upload success ...</source>
        <translation>Erfolg des Hochladens wird geprüft ...</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="14"/>
        <source>Rebooting VQ7310 ...</source>
        <translation>VQ7310 wird neu gestartet ...</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="15"/>
        <source>Installing new firmware ...</source>
        <translation>Neue Firmware wird installiert ...</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="16"/>
        <source>Firmware upgrade successful!</source>
        <translation>Firmware-Upgrade erfolgreich!</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="17"/>
        <location filename="../../wizard/wizard_texts.h" line="33"/>
        <source>Connecting ...</source>
        <translation>Verbindung wird aufgebaut ...</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="26"/>
        <source>Failed to reboot VQ7310 into firmware upgrade mode!</source>
        <translation>Neustart des VQ7310 im Firmware-Upgrade-Modus fehlgeschlagen!</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="27"/>
        <source>Upgrade Failed!

Error: Failed to reboot VQ7310 into firmware upgrade mode</source>
        <translation>Upgrade fehlgeschlagen!

Fehler: Der VQ7310 konnte nicht im Firmware-Upgrade-Modus neu gestartet werden</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="30"/>
        <source>Failed to connect to VQ7310 after reboot!</source>
        <translation>Keine Verbindung zum VQ7310 nach dem Neustart!</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="32"/>
        <source>Upgrade Failed!

Error: Failed to connect to VQ7310 after reboot!</source>
        <translation>Upgrade fehlgeschlagen!

Fehler: Nach dem Neustart kam keine Verbindung zum VQ7310 zustande!</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="33"/>
        <source>Firmware file upload failed!</source>
        <translation>Hochladen der Firmware-Datei fehlgeschlagen!</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="35"/>
        <source>Upgrade Failed!

Error: Failed to upload firmware file to VQ7310!</source>
        <translation>Upgrade fehlgeschlagen!

Fehler: Die Firmware-Datei konnte nicht auf den VQ7310 hochgeladen werden!</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="43"/>
        <source>Upgrade failed!</source>
        <translation>Upgrade fehlgeschlagen!</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="45"/>
        <source>Upgrade Failed!

VQ7310 reports firmware upload failed!</source>
        <translation>Upgrade fehlgeschlagen!

Der VQ7310 meldet, dass das Hochladen der Firmware fehlgeschlagen ist!</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="46"/>
        <source>Error: Failed to reboot VQ7310 after upgrade!

Please manually reboot (power cycle) your VQ7310, and then press OK to continue.</source>
        <translation>Fehler: Der VQ7310 konnte nach dem Upgrade nicht neu gestartet werden!

Bitte starten Sie Ihren VQ7310 von Hand neu (Strom aus und wieder ein) und drücken Sie dann OK, um fortzufahren.</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="63"/>
        <source>The VQ7310 did not answer the upload check</source>
        <translation>Der VQ7310 hat auf die Prüfung des Hochladens nicht geantwortet</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="64"/>
        <source>The VQ7310 did not answer when it was asked whether it took the new firmware.

It may be installing the firmware now: do not switch it off or unplug it. Search for it again in two minutes to see which firmware version it runs.</source>
        <translation>Der VQ7310 hat nicht geantwortet, als er gefragt wurde, ob er die neue Firmware angenommen hat.

Vielleicht installiert er die Firmware gerade: Schalten Sie ihn nicht aus und trennen Sie ihn nicht vom Strom. Suchen Sie ihn in zwei Minuten erneut, um zu sehen, welche Firmware-Version er hat.</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="91"/>
        <source>Reading the new firmware version ...</source>
        <translation>Neue Firmware-Version wird gelesen ...</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="95"/>
        <source>Upgrade failed! The VQ7310 runs firmware %s</source>
        <translation>Upgrade fehlgeschlagen! Der VQ7310 hat die Firmware %s</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="96"/>
        <source>Upgrade Failed!

The VQ7310 runs firmware version %s, not %s.

The device is still usable with the firmware it runs, and the upgrade can be tried again.</source>
        <translation>Upgrade fehlgeschlagen!

Der VQ7310 hat die Firmware-Version %s, nicht %s.

Das Gerät ist mit seiner Firmware weiter nutzbar, und das Upgrade kann erneut versucht werden.</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="102"/>
        <source>Firmware sent; its new version could not be read</source>
        <translation>Firmware gesendet; ihre neue Version war nicht lesbar</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="103"/>
        <source>The VQ7310 took the new firmware (it reported the upload as successful), but its new firmware version could not be read yet.

It may still be installing: do not switch it off. Search for it again in a minute to see which firmware version it runs.</source>
        <translation>Der VQ7310 hat die neue Firmware angenommen (er hat das Hochladen als erfolgreich gemeldet), aber seine neue Firmware-Version ließ sich noch nicht lesen.

Vielleicht installiert er noch: Schalten Sie ihn nicht aus. Suchen Sie ihn in einer Minute erneut, um zu sehen, welche Firmware-Version er hat.</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="110"/>
        <source>The firmware version of this VQ7310 could not be read, so it is not upgraded.

A new search may read it.</source>
        <translation>Die Firmware-Version dieses VQ7310 ließ sich nicht lesen, daher wird er nicht aktualisiert.

Eine neue Suche kann sie vielleicht lesen.</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="114"/>
        <source>This device answered the search, but its status page could not be read, so nothing is known of its firmware and it is not upgraded.

Check that it is switched on and working, then search again.</source>
        <translation>Dieses Gerät hat auf die Suche geantwortet, aber seine Statusseite konnte nicht gelesen werden. Über seine Firmware ist deshalb nichts bekannt, und es wird nicht aktualisiert.

Prüfen Sie, ob es eingeschaltet ist und arbeitet, und suchen Sie dann erneut.</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="119"/>
        <source>This program cannot upgrade this VQ7310.

Its firmware version is unknown or written in an older form, so the device would first have to be restarted into its firmware upgrade mode, and this program carries no firmware image for that mode. Nothing was sent to the device.</source>
        <translation>Dieses Programm kann diesen VQ7310 nicht aktualisieren.

Seine Firmware-Version ist unbekannt oder in einer älteren Form geschrieben, daher müsste das Gerät zuerst in seinen Firmware-Upgrade-Modus neu gestartet werden, und dieses Programm führt kein Firmware-Image für diesen Modus mit. An das Gerät wurde nichts gesendet.</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="127"/>
        <source>The VQ7310 at %s answers on its web page, but it did not answer the search for devices: the answers to a search do not reach this computer.

%s

The upgrade goes on at the address you typed.</source>
        <translation>Der VQ7310 unter %s antwortet auf seiner Webseite, hat aber nicht auf die Gerätesuche geantwortet: Die Antworten auf eine Suche erreichen diesen Computer nicht.

%s

Das Upgrade geht an der eingegebenen Adresse weiter.</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="133"/>
        <source>The VQ7310 at %s answers on its web page, but it did not answer the search for devices, while other devices did: the search does not reach it, or its answer does not reach this computer. It may be on another part of the network, one that the search&apos;s multicast query does not cross.

The upgrade goes on at the address you typed.</source>
        <translation>Der VQ7310 unter %s antwortet auf seiner Webseite, hat aber nicht auf die Gerätesuche geantwortet, während andere Geräte es taten: Die Suche erreicht ihn nicht, oder seine Antwort erreicht diesen Computer nicht. Vielleicht ist er in einem anderen Teil des Netzwerks, den die Multicast-Anfrage der Suche nicht durchquert.

Das Upgrade geht an der eingegebenen Adresse weiter.</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="142"/>
        <source>The VQ7310 at %s answers on its web page, but it did not answer the search for devices on any of the adapters searched (%s): the answers to a search do not reach this computer.

%s

The upgrade goes on at the address you typed.</source>
        <translation>Der VQ7310 unter %s antwortet auf seiner Webseite, hat aber auf keinem der durchsuchten Adapter (%s) auf die Gerätesuche geantwortet: Die Antworten auf eine Suche erreichen diesen Computer nicht.

%s

Das Upgrade geht an der eingegebenen Adresse weiter.</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="147"/>
        <source>The VQ7310 at %s answers on its web page, but it did not answer the search for devices on any of the adapters searched (%s), while other devices did: the search does not reach it, or its answer does not reach this computer. It may be on another part of the network, one that the search&apos;s multicast query does not cross.

The upgrade goes on at the address you typed.</source>
        <translation>Der VQ7310 unter %s antwortet auf seiner Webseite, hat aber auf keinem der durchsuchten Adapter (%s) auf die Gerätesuche geantwortet, während andere Geräte es taten: Die Suche erreicht ihn nicht, oder seine Antwort erreicht diesen Computer nicht. Vielleicht ist er in einem anderen Teil des Netzwerks, den die Multicast-Anfrage der Suche nicht durchquert.

Das Upgrade geht an der eingegebenen Adresse weiter.</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="154"/>
        <source>Most likely a firewall on this computer drops the answers of the devices, which come to UDP port 5200, or the network in between does not carry multicast.</source>
        <translation>Höchstwahrscheinlich verwirft eine Firewall auf diesem Computer die Antworten der Geräte, die an UDP-Port 5200 gehen, oder das Netzwerk dazwischen überträgt kein Multicast.</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="197"/>
        <source>Invalid IP Address!</source>
        <translation>Ungültige IP-Adresse!</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="198"/>
        <source>The firmware version on your VQ7310 &quot;%s&quot; appears to be up to date.
Are you sure you wish to continue?</source>
        <translation>Die Firmware-Version auf Ihrem VQ7310 „%s“ scheint aktuell zu sein.
Möchten Sie wirklich fortfahren?</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="202"/>
        <source>WARNING: This utility contains an older version of firmware than what is detected on your VQ7310 &quot;%s&quot;.
Continuing will result in a firmware downgrade.
Are you sure you wish to downgrade your VQ7310 firmware to an older version?</source>
        <translation>WARNUNG: Dieses Programm enthält eine ältere Firmware-Version als die auf Ihrem VQ7310 „%s“ gefundene.
Wenn Sie fortfahren, wird die Firmware herabgestuft.
Möchten Sie die Firmware Ihres VQ7310 wirklich auf eine ältere Version herabstufen?</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="208"/>
        <source>Are you sure you want to upgrade your VQ7310 &quot;%s&quot;?</source>
        <translation>Möchten Sie Ihren VQ7310 „%s“ wirklich aktualisieren?</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="212"/>
        <source>The device is reached through %s.</source>
        <translation>Das Gerät wird über %s erreicht.</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="213"/>
        <source>Upgrade Failed!

Error: The upgrade could not be started. The firmware of the VQ7310 was not changed.</source>
        <translation>Upgrade fehlgeschlagen!

Fehler: Das Upgrade konnte nicht gestartet werden. Die Firmware des VQ7310 wurde nicht geändert.</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="219"/>
        <source>An upgrade is in progress. Closing now can leave the VQ7310 unusable. Close anyway?</source>
        <translation>Ein Upgrade läuft. Wenn Sie jetzt schließen, kann der VQ7310 unbrauchbar werden. Trotzdem schließen?</translation>
    </message>
    <message>
        <location filename="../../wizard/wizard_texts.h" line="7"/>
        <source>Next &gt;</source>
        <translation>Weiter &gt;</translation>
    </message>
    <message>
        <location filename="../../wizard/wizard_texts.h" line="12"/>
        <source>Error discovering network adapter information.</source>
        <translation>Fehler beim Ermitteln der Netzwerkadapter.</translation>
    </message>
    <message>
        <location filename="../../wizard/wizard_texts.h" line="13"/>
        <source>No network adapter of this computer has an IPv4 address.
Please connect this computer to the network of your VQ7310.</source>
        <translation>Kein Netzwerkadapter dieses Computers hat eine IPv4-Adresse.
Bitte verbinden Sie diesen Computer mit dem Netzwerk Ihres VQ7310.</translation>
    </message>
    <message>
        <location filename="../../wizard/wizard_texts.h" line="17"/>
        <source>Your computer&apos;s IP Address: %s</source>
        <translation>IP-Adresse Ihres Computers: %s</translation>
    </message>
    <message>
        <location filename="../../wizard/wizard_texts.h" line="19"/>
        <source>All adapters</source>
        <translation>Alle Adapter</translation>
    </message>
    <message>
        <location filename="../../wizard/wizard_texts.h" line="22"/>
        <source>This computer has more than one network adapter, and the one chosen on the first page may not be the one on the network of your VQ7310: press Back to choose another, or &quot;All adapters&quot;.</source>
        <translation>Dieser Computer hat mehr als einen Netzwerkadapter, und der auf der ersten Seite gewählte ist vielleicht nicht der im Netzwerk Ihres VQ7310: Wählen Sie mit „Zurück“ einen anderen oder „Alle Adapter“.</translation>
    </message>
    <message>
        <location filename="../../wizard/wizard_texts.h" line="27"/>
        <source>Select which network adapter is connected to the same network as your VQ7310 device</source>
        <translation>Wählen Sie den Netzwerkadapter, der im Netzwerk Ihres VQ7310 ist</translation>
    </message>
    <message>
        <location filename="../../wizard/wizard_texts.h" line="32"/>
        <source>Locate VQ7310 device(s)</source>
        <translation>VQ7310-Gerät(e) finden</translation>
    </message>
    <message>
        <location filename="../../wizard/wizard_texts.h" line="34"/>
        <source>Upgrading firmware ...</source>
        <translation>Firmware wird aktualisiert ...</translation>
    </message>
    <message>
        <location filename="../../wizard/wizard_texts.h" line="40"/>
        <source>UDP port 5200 on this network adapter, where the answers of the devices arrive, is held by another program: vq7310ctl, or this wizard started by another user of this computer.

End that program, then press Next again.</source>
        <translation>UDP-Port 5200 auf diesem Netzwerkadapter, an dem die Antworten der Geräte ankommen, ist von einem anderen Programm belegt: von vq7310ctl oder von diesem Assistenten, den ein anderer Benutzer dieses Computers gestartet hat.

Beenden Sie dieses Programm und klicken Sie dann erneut auf „Weiter“.</translation>
    </message>
    <message>
        <location filename="../../wizard/wizard_texts.h" line="45"/>
        <source>UDP port 5200 on this network adapter, where the answers of the devices arrive, cannot be opened.

Check that the adapter is still connected, then press Next again.</source>
        <translation>UDP-Port 5200 auf diesem Netzwerkadapter, an dem die Antworten der Geräte ankommen, lässt sich nicht öffnen.

Prüfen Sie, ob der Adapter noch verbunden ist, und klicken Sie dann erneut auf „Weiter“.</translation>
    </message>
    <message>
        <location filename="../../wizard/wizard_texts.h" line="51"/>
        <source>Upgrade %d devices &gt;</source>
        <translation>Upgrade für %d Geräte &gt;</translation>
    </message>
    <message>
        <location filename="../../wizard/wizard_texts.h" line="56"/>
        <source>Are you sure you want to upgrade these %d VQ7310 devices?</source>
        <translation>Möchten Sie diese %d VQ7310-Geräte wirklich aktualisieren?</translation>
    </message>
    <message>
        <location filename="../../wizard/wizard_texts.h" line="57"/>
        <source>WARNING: These devices run a newer firmware than this utility contains. Continuing will downgrade them:</source>
        <translation>WARNUNG: Auf diesen Geräten läuft eine neuere Firmware, als dieses Programm enthält. Wenn Sie fortfahren, wird ihre Firmware herabgestuft:</translation>
    </message>
    <message>
        <location filename="../../wizard/wizard_texts.h" line="61"/>
        <source>These devices appear to be up to date. Continuing will install the same firmware again:</source>
        <translation>Diese Geräte scheinen auf dem neuesten Stand zu sein. Wenn Sie fortfahren, wird dieselbe Firmware erneut installiert:</translation>
    </message>
    <message>
        <location filename="../../wizard/wizard_texts.h" line="65"/>
        <source>These devices will not be upgraded:</source>
        <translation>Diese Geräte werden nicht aktualisiert:</translation>
    </message>
    <message>
        <location filename="../../wizard/wizard_texts.h" line="68"/>
        <source>None of the chosen devices can be upgraded:</source>
        <translation>Keines der gewählten Geräte kann aktualisiert werden:</translation>
    </message>
    <message>
        <location filename="../../wizard/wizard_texts.h" line="70"/>
        <source>Waiting for its turn</source>
        <translation>Wartet, bis es an der Reihe ist</translation>
    </message>
    <message>
        <location filename="../../wizard/wizard_texts.h" line="71"/>
        <source>Not upgraded: %s</source>
        <translation>Nicht aktualisiert: %s</translation>
    </message>
    <message>
        <location filename="../../wizard/wizard_texts.h" line="74"/>
        <source>The upgrade of %d VQ7310 devices has ended.

Succeeded: %d
Failed: %d
Unconfirmed (the firmware was sent, its new version could not be read): %d

Each device&apos;s details are under &quot;Show Details...&quot;.</source>
        <translation>Das Upgrade von %d VQ7310-Geräten ist beendet.

Erfolgreich: %d
Fehlgeschlagen: %d
Unbestätigt (die Firmware wurde gesendet, ihre neue Version konnte nicht gelesen werden): %d

Die Details jedes Geräts finden Sie unter „Details einblenden...“.</translation>
    </message>
    <message>
        <location filename="../../wizard/wizard_texts.h" line="81"/>
        <source>%d upgrades are in progress or waiting. Closing now can leave those VQ7310 devices unusable. Close anyway?</source>
        <translation>%d Upgrades laufen oder warten noch. Wenn Sie jetzt schließen, können diese VQ7310-Geräte unbrauchbar werden. Trotzdem schließen?</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="20"/>
        <source>Waiting for the status page of the device at %s ...</source>
        <translation>Warte auf die Statusseite des Geräts unter %s ...</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="22"/>
        <source>Logging in to the device at %s: waiting for its answer ...</source>
        <translation>Anmeldung am Gerät unter %s: warte auf seine Antwort ...</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="161"/>
        <source>The device at %s cannot be upgraded: %s.</source>
        <translation>Das Gerät unter %s kann nicht aktualisiert werden: %s.</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="164"/>
        <source>The device at %s is not the VQ7310 that was checked there (MAC address %s): %s.

No password and no firmware were sent to it. Please search again.</source>
        <translation>Das Gerät unter %s ist nicht der VQ7310, der dort geprüft wurde (MAC-Adresse %s): %s.

Es wurden weder ein Passwort noch Firmware an das Gerät gesendet. Bitte suchen Sie erneut.</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="169"/>
        <source>nothing answers at this address (check the address and the network cable)</source>
        <translation>unter dieser Adresse antwortet nichts (prüfen Sie die Adresse und das Netzwerkkabel)</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="171"/>
        <source>the connection was refused</source>
        <translation>die Verbindung wurde abgelehnt</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="173"/>
        <source>its status page did not come within the time limit</source>
        <translation>seine Statusseite kam nicht innerhalb der Frist</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="175"/>
        <source>its status page could not be read, the connection broke off</source>
        <translation>seine Statusseite ließ sich nicht lesen, die Verbindung brach ab</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="178"/>
        <source>it is another model, %s, not a VQ7310</source>
        <translation>es ist ein anderes Modell, %s, kein VQ7310</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="180"/>
        <source>it is not a VQ7310 (its page names no VQ7310)</source>
        <translation>es ist kein VQ7310 (seine Seite nennt keinen VQ7310)</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="183"/>
        <source>its page names a VQ7310, but its MAC address %s is not one of a VQ7310</source>
        <translation>seine Seite nennt einen VQ7310, aber seine MAC-Adresse %s ist nicht die eines VQ7310</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="185"/>
        <source>it is a VQ7310, but its firmware version could not be read</source>
        <translation>es ist ein VQ7310, aber seine Firmware-Version ließ sich nicht lesen</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="188"/>
        <source>another VQ7310 answers there now, with the MAC address %s</source>
        <translation>dort antwortet jetzt ein anderer VQ7310, mit der MAC-Adresse %s</translation>
    </message>
    <message>
        <location filename="../../link/link_texts.h" line="21"/>
        <source>Waiting for the VQ7310 to receive the whole firmware ...</source>
        <translation>Warten, bis der VQ7310 die ganze Firmware empfangen hat ...</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="38"/>
        <source>Upgrade Failed!

The VQ7310 did not receive the whole firmware, so nothing new was installed. The device is still usable with the firmware it runs, and the upgrade can be tried again.</source>
        <translation>Upgrade fehlgeschlagen!

Der VQ7310 hat die Firmware nicht vollständig empfangen, daher wurde nichts Neues installiert. Das Gerät ist mit seiner Firmware weiter nutzbar, und das Upgrade kann erneut versucht werden.</translation>
    </message>
    <message>
        <location filename="../../discovery/device_search.h" line="59"/>
        <source>Two devices answered the search with the same MAC address, each from its own address:</source>
        <translation>Zwei Geräte haben der Suche mit derselben MAC-Adresse geantwortet, jedes von seiner eigenen Adresse:</translation>
    </message>
    <message>
        <location filename="../../discovery/device_search.h" line="62"/>
        <source>%s at %s and at %s</source>
        <translation>%s unter %s und unter %s</translation>
    </message>
    <message>
        <location filename="../../discovery/device_search.h" line="63"/>
        <source>This program cannot tell such devices apart, so it upgrades neither of them: the firmware could reach the other device. Disconnect one of them, or give it another MAC address, and search again.</source>
        <translation>Dieses Programm kann solche Geräte nicht unterscheiden und aktualisiert deshalb keines von beiden: Die Firmware könnte das andere Gerät erreichen. Trennen Sie eines davon vom Netz oder geben Sie ihm eine andere MAC-Adresse, und suchen Sie erneut.</translation>
    </message>
    <message>
        <location filename="../../wizard/device_list_texts.h" line="13"/>
        <source>MAC also at %s; firmware %s</source>
        <translation>MAC auch unter %s; Firmware %s</translation>
    </message>
    <message>
        <location filename="../../wizard/device_list_texts.h" line="14"/>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <location filename="../../wizard/device_list_texts.h" line="20"/>
        <source>MAC also at %s; status page could not be read</source>
        <translation>MAC auch unter %s; Statusseite nicht lesbar</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="53"/>
        <source>Upgrade failed! Two devices answer with its MAC address</source>
        <translation>Upgrade fehlgeschlagen! Zwei Geräte antworten mit seiner MAC-Adresse</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="54"/>
        <source>Upgrade Failed!

After its restart into firmware upgrade mode, the MAC address %s of the VQ7310 answered from two addresses, %s and %s. This program cannot tell the two devices apart, so no firmware was sent.

Disconnect the other device, switch this VQ7310 off and on again, and search again.</source>
        <translation>Upgrade fehlgeschlagen!

Nach dem Neustart in den Firmware-Upgrade-Modus hat die MAC-Adresse %s des VQ7310 von zwei Adressen geantwortet, %s und %s. Dieses Programm kann die beiden Geräte nicht unterscheiden, deshalb wurde keine Firmware gesendet.

Trennen Sie das andere Gerät vom Netz, schalten Sie diesen VQ7310 aus und wieder ein, und suchen Sie erneut.</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="71"/>
        <source>Firmware sent; the VQ7310 was not found after its restart</source>
        <translation>Firmware gesendet; der VQ7310 wurde nach dem Neustart nicht gefunden</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="72"/>
        <source>The VQ7310 took the new firmware (it reported the upload as successful), but it did not answer the search for it after its restart.

It may still be installing: do not switch it off. Search for it again in a few minutes to see which firmware version it runs.</source>
        <translation>Der VQ7310 hat die neue Firmware angenommen (er hat das Hochladen als erfolgreich gemeldet), aber er hat nach seinem Neustart nicht auf die Suche geantwortet.

Vielleicht installiert er noch: Schalten Sie ihn nicht aus. Suchen Sie ihn in einigen Minuten erneut, um zu sehen, welche Firmware-Version er hat.</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="80"/>
        <source>Firmware sent; two devices answer with its MAC address</source>
        <translation>Firmware gesendet; zwei Geräte antworten mit seiner MAC-Adresse</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="81"/>
        <source>The VQ7310 took the new firmware (it reported the upload as successful), but after its restart its MAC address %s answered from two addresses, %s and %s. This program cannot tell the two devices apart, so it cannot read which firmware the upgraded one runs.

It may still be installing: do not switch it off. Disconnect the other device, then search again in a few minutes to see which firmware version it runs.</source>
        <translation>Der VQ7310 hat die neue Firmware angenommen (er hat das Hochladen als erfolgreich gemeldet), aber nach seinem Neustart hat seine MAC-Adresse %s von zwei Adressen geantwortet, %s und %s. Dieses Programm kann die beiden Geräte nicht unterscheiden und deshalb nicht lesen, welche Firmware das aktualisierte Gerät hat.

Vielleicht installiert er noch: Schalten Sie ihn nicht aus. Trennen Sie das andere Gerät vom Netz und suchen Sie in einigen Minuten erneut, um zu sehen, welche Firmware-Version er hat.</translation>
    </message>
    <message>
        <location filename="../../upgrade/upgrade_texts.h" line="190"/>
        <source>Two devices answer with the MAC address %s, one at %s and one at %s. This program cannot tell them apart, so it upgrades neither of them: the firmware could reach the other device, and the version read afterwards could be the other&apos;s.

No password and no firmware were sent to either device. Disconnect one of them, or give it another MAC address, and search again.</source>
        <translation>Zwei Geräte antworten mit der MAC-Adresse %s, eines unter %s und eines unter %s. Dieses Programm kann sie nicht unterscheiden und aktualisiert deshalb keines von beiden: Die Firmware könnte das andere Gerät erreichen, und die danach gelesene Version könnte die des anderen sein.

Weder Passwort noch Firmware wurden an eines der beiden Geräte gesendet. Trennen Sie eines davon vom Netz oder geben Sie ihm eine andere MAC-Adresse, und suchen Sie erneut.</translation>
    </message>
</context>
</TS>
