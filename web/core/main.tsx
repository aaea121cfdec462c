import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './theme.css';
import { bootDrop, installKeyGuards, isDisplayWindow, signalReady } from './boot';
import { installErrorHooks } from './problems';
import { App } from './App';
import { CustomerDisplayPage } from './display';

installKeyGuards();
installErrorHooks();
const display = isDisplayWindow();
const root = createRoot(document.getElementById('root')!);
if (display) {
  bootDrop();
  root.render(<StrictMode><CustomerDisplayPage /></StrictMode>);
} else {
  signalReady();
  root.render(<StrictMode><App /></StrictMode>);
}
