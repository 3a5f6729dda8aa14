# Shell helpers, sourced by the scripts that try qoca on a SoftHSM2 token in a throw-away environment: a
# temporary home and XDG tree, a token store of its own, identities written onto the token, and the user-hive
# settings that make SoftHSM2 the middleware of qoca's tokens (as the README's walk-through does by hand).
# Every function fails the calling script (set -e) when a step fails.

# The installed SoftHSM2 module, or a hint and a failure when it is missing.
softhsm_module() {
    local candidate
    for candidate in /usr/lib/softhsm/libsofthsm2.so /usr/lib/*-linux-gnu/softhsm/libsofthsm2.so; do
        if [ -f "$candidate" ]; then
            echo "$candidate"
            return 0
        fi
    done
    echo "SoftHSM2 is not installed (scripts/install-deps.sh installs it)" >&2
    return 1
}

# Points HOME and the XDG folders into ROOT: the user's hive, data and cache under ROOT/home, the machine's
# configuration folder (machine hive) under ROOT/etc, a private runtime folder.
use_temp_environment() {
    local root="$1"
    mkdir -p "$root/home" "$root/etc" "$root/runtime"
    chmod 700 "$root/runtime"
    export HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" XDG_DATA_HOME="$root/home/.local/share"
    export XDG_CACHE_HOME="$root/home/.cache" XDG_RUNTIME_DIR="$root/runtime" XDG_CONFIG_DIRS="$root/etc"
}

# A token store of its own in DIR (file backend, errors only) with SOFTHSM2_CONF exported, and one initialised
# token: software_token_init DIR LABEL SO_PIN USER_PIN
software_token_init() {
    local dir="$1" label="$2" so_pin="$3" user_pin="$4"
    mkdir -p "$dir/tokens"
    printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' "$dir/tokens" \
        >"$dir/softhsm2.conf"
    export SOFTHSM2_CONF="$dir/softhsm2.conf"
    softhsm2-util --init-token --free --label "$label" --so-pin "$so_pin" --pin "$user_pin" >/dev/null
}

# Writes a PEM certificate and its PEM private key onto the token, both with the CKA_ID ID (hexadecimal) and
# their own labels; with a public-key label, the public key too. The private key signs and deciphers.
# software_token_write MODULE TOKEN_LABEL USER_PIN CERT_PEM KEY_PEM ID_HEX CERT_LABEL KEY_LABEL [PUBLIC_LABEL]
software_token_write() {
    local module="$1" token="$2" pin="$3" cert="$4" key="$5" id="$6" cert_label="$7" key_label="$8"
    local public_label="${9:-}"
    local scratch
    scratch="$(mktemp -d)"
    openssl x509 -in "$cert" -outform DER -out "$scratch/cert.der"
    openssl pkey -in "$key" -outform DER -out "$scratch/key.der"
    local p11=(pkcs11-tool --module "$module" --token-label "$token" --login --pin "$pin")
    "${p11[@]}" --write-object "$scratch/cert.der" --type cert --id "$id" --label "$cert_label" >/dev/null
    "${p11[@]}" --write-object "$scratch/key.der" --type privkey --id "$id" --label "$key_label" \
        --usage-sign --usage-decrypt --private --sensitive >/dev/null
    if [ -n "$public_label" ]; then
        openssl pkey -in "$key" -pubout -outform DER -out "$scratch/public.der"
        "${p11[@]}" --write-object "$scratch/public.der" --type pubkey --id "$id" --label "$public_label" \
            --usage-sign --usage-decrypt >/dev/null
    fi
    rm -rf "$scratch"
}

# The device name under which qoca offers the token: its slot description, without SoftHSM2's padding.
# software_token_reader MODULE TOKEN_LABEL
software_token_reader() {
    local module="$1" token="$2" reader
    reader="$(pkcs11-tool --module "$module" -L 2>/dev/null | awk -v label="$token" '
        /^Slot [0-9]+ / { sub(/^[^:]*: /, ""); description = $0 }
        /token label *:/ { sub(/^[^:]*: */, ""); sub(/ *$/, ""); if ($0 == label) { print description; exit } }' |
        sed 's/ *$//')"
    if [ -z "$reader" ]; then
        echo "the slot of the token \"$token\" was not found" >&2
        return 1
    fi
    echo "$reader"
}

# The lines of the user-hive key that make the module the middleware of qoca's tokens ("Expert"/"CardReader" and
# "Expert"/"DllPKCS11"), for a .reg file: middleware_hive_key MODULE
middleware_hive_key() {
    printf '[HKEY_CURRENT_USER\\Software\\Orvanta\\Quillora\\Expert]\n"CardReader"="crPKCS11_INCARD"\n'
    printf '"DllPKCS11"="%s"\n\n' "$1"
}

# Writes a hive file: write_hive FILE followed by its keys' lines on stdin (the header is added).
write_hive() {
    local file="$1"
    mkdir -p "$(dirname "$file")"
    {
        printf 'Windows Registry Editor Version 5.00\n\n'
        cat
    } >"$file"
}
