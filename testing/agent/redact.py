"""Keeps tokens, pins and secrets out of the agent's log."""

SECRET_KEYS = {"token", "pin", "secret", "admin_secret", "admin_key", "apisecret",
               "new_pin", "new_secret", "password"}


def redacted(value):
    if isinstance(value, dict):
        return {key: ("***" if key in SECRET_KEYS else redacted(item))
                for key, item in value.items()}
    if isinstance(value, list):
        return [redacted(item) for item in value]
    return value
