# bash completion for tqoauth: subcommands, their options, and files where an option takes one.
_tqoauth() {
    local current previous subcommand options
    current=${COMP_WORDS[COMP_CWORD]}
    previous=${COMP_WORDS[COMP_CWORD-1]}
    subcommand=${COMP_WORDS[1]}
    local signing="-X --request -H --header -d --data --data-binary --app-id --signature-method
        --timestamp --timestamp-offset --nonce --consumer-key --token --credentials --profile
        --rfc5849 --legacy
        --realm --callback --verifier --oauth-param --no-version --placement --rsa-key
        --body-hash --provider --help"
    case $previous in
        --credentials|--rsa-key|-o|--output|--cacert|--rsa-public-key)
            COMPREPLY=($(compgen -f -- "$current")); return ;;
        --signature-method)
            COMPREPLY=($(compgen -W "HMAC-SHA1 HMAC-SHA256 HMAC-SHA512 RSA-SHA1 RSA-SHA256
                RSA-SHA512 PLAINTEXT" -- "$current")); return ;;
        --placement)
            COMPREPLY=($(compgen -W "header query body" -- "$current")); return ;;
        --provider)
            COMPREPLY=($(compgen -W "$("${COMP_WORDS[0]}" providers 2>/dev/null |
                sed 1d | cut -d' ' -f1)" -- "$current")); return ;;
        --callback)
            COMPREPLY=($(compgen -W "oob loopback" -- "$current")); return ;;
        --scheme)
            COMPREPLY=($(compgen -W "http https" -- "$current")); return ;;
        --request)
            [ "${COMP_WORDS[1]}" = verify ] && COMPREPLY=($(compgen -f -- "$current"))
            return ;;
    esac
    if [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=($(compgen -W "sign send authorize verify providers demo --help --version" \
            -- "$current"))
        return
    fi
    case $subcommand in
        sign) options="$signing --explain --json --server-base-string --server-signature" ;;
        send) options="$signing -i --include -v --verbose --max-time" ;;
        authorize) options="--request-token-url --authorize-url --access-token-url
            --consumer-key --callback --signature-method --rsa-key --legacy --realm --max-time
            --timestamp-offset -v --verbose --credentials --profile --force --provider
            --help" ;;
        verify) options="--request --listen --scheme --host --consumer-key --credentials
            --profile --rsa-public-key --legacy --window --now --help" ;;
        *) options="--help" ;;
    esac
    COMPREPLY=($(compgen -W "$options" -- "$current"))
}
complete -F _tqoauth tqoauth
