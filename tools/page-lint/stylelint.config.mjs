// The page's style sheets as the Windows HTML control's IE 11 document mode reads them: every
// feature IE 11 lacks or supports only in part, by the browser support data. Declarations that
// take a custom property are checked by custom-property-fallbacks.mjs instead: each has a
// fallback IE 11 applies right before it, which this rule cannot see.
export default {
  plugins: ["stylelint-no-unsupported-browser-features"],
  rules: {
    "plugin/no-unsupported-browser-features": [
      true,
      { browsers: ["IE 11"], ignore: ["css-variables"], severity: "error" },
    ],
  },
};
