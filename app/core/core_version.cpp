// The headless services.
